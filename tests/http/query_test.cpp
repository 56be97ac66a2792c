// Reading the fields of a target's query.
#include <gtest/gtest.h>

#include "http/query.h"

namespace lumivo {
namespace {

struct QueryCase {
  Text query;
  const char* key;
  std::optional<Text> expected;
};

// Keys match whole and case-sensitively, and the first field of a key wins. A bare key gives an
// empty value and an absent one nullopt. Values decode escapes and read '+' as a space, and the
// leading '?' is optional.
TEST(QueryTest, FindsTheFirstFieldOfAKeyAndDecodesItsValue) {
  const QueryCase cases[] = {
      {"", "thumb", std::nullopt},
      {"?", "thumb", std::nullopt},
      {"?thumb", "thumb", Text()},
      {"?thumb=", "thumb", Text()},
      {"?thumbs", "thumb", std::nullopt},
      {"?xthumb", "thumb", std::nullopt},
      {"?sort=date&order=desc", "sort", Text("date")},
      {"?sort=date&order=desc", "order", Text("desc")},
      {"?sort=date&sort=size", "sort", Text("date")},
      {"?a&&thumb", "thumb", Text()},
      {"?name=a%20b+c%2B", "name", Text("a b c+")},
      {"?name=/", "name", Text("/")},
      {"?name=%2F", "name", Text("/")},
      {"?Sort=date", "sort", std::nullopt},
      {"sort=size", "sort", Text("size")},
  };
  for (const QueryCase& c : cases) {
    EXPECT_EQ(QueryValue(c.query, c.key), c.expected) << c.query << " / " << c.key;
  }
  // QueryHasKey also needs the whole key, not a prefix.
  EXPECT_TRUE(QueryHasKey("?zip", "zip"));
  EXPECT_FALSE(QueryHasKey("?zipped", "zip"));
}

}  // namespace
}  // namespace lumivo
