// The locale of a listing's order comes from the environment, as the desktop's
// programs take it: LC_ALL, then LC_COLLATE, then LANG.
#include <gtest/gtest.h>

#include <vector>

#include "base/name_order.h"
#include "support/scoped_env.h"

namespace lumivo {
namespace {

bool ByteLess(const Text& a, const Text& b) { return a < b; }

// The two names in the order the environment's locale gives them.
std::vector<Text> UsersOrder() {
  const std::vector<Text> names = {"\xE4\xB8\xAD", "\xE5\x8C\x97"};  // 中 zhong U+4E2D, 北 bei U+5317
  std::vector<Text> sorted;
  for (const std::size_t at : CollatedOrder(names, "", ByteLess)) sorted.push_back(names[at]);
  return sorted;
}

TEST(NameOrderEnvironmentTest, TakesTheLocaleTheEnvironmentNames) {
  const std::vector<Text> pinyin = {"\xE5\x8C\x97", "\xE4\xB8\xAD"};
  const std::vector<Text> codePoints = {"\xE4\xB8\xAD", "\xE5\x8C\x97"};
  struct Case {
    const char* all;
    const char* collate;
    const char* lang;
    const std::vector<Text>& expected;
  };
  const Case cases[] = {
      {"", "", "zh_CN.UTF-8", pinyin},
      {"", "zh_CN.UTF-8", "C", pinyin},
      {"zh_CN.UTF-8", "C", "C", pinyin},
      {"C", "zh_CN.UTF-8", "zh_CN.UTF-8", codePoints},  // LC_ALL wins; C is the root order
      {"", "", "", codePoints},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.all) + "|" + c.collate + "|" + c.lang);
    const ScopedEnv all("LC_ALL", c.all), collate("LC_COLLATE", c.collate), lang("LANG", c.lang);
    EXPECT_EQ(UsersOrder(), c.expected);
  }
}

}  // namespace
}  // namespace lumivo
