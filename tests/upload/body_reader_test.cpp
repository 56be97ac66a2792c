// How a request's header frames its body. Bodies themselves are read on the real
// server in upload_served_test.cpp.
#include <gtest/gtest.h>

#include "upload/body_reader.h"

namespace lumivo {
namespace {

TEST(BodyFramingTest, HeaderSaysHowTheBodyEnds) {
  using Kind = BodyFraming::Kind;
  const struct {
    Text headers;
    Kind kind;
    std::int64_t length;
  } cases[] = {
      {"", Kind::None, 0},
      {"Content-Length: 12\r\n", Kind::Length, 12},
      {"content-length:0\r\n", Kind::Length, 0},
      {"Content-Length: 5368709120\r\n", Kind::Length, std::int64_t{5} << 30},  // beyond 4 GiB
      {"Content-Length: 12\r\nContent-Length: 12\r\n", Kind::Length, 12},
      {"Content-Length: 12\r\nContent-Length: 13\r\n", Kind::Invalid, 0},
      {"Content-Length: -1\r\n", Kind::Invalid, 0},
      {"Content-Length: 1e3\r\n", Kind::Invalid, 0},
      {"Content-Length: 99999999999999999999\r\n", Kind::Invalid, 0},
      {"Transfer-Encoding: chunked\r\n", Kind::Chunked, 0},
      {"Transfer-Encoding:  Chunked \r\n", Kind::Chunked, 0},
      {"Transfer-Encoding: gzip, chunked\r\n", Kind::Invalid, 0},
      {"Transfer-Encoding: chunked\r\nContent-Length: 3\r\n", Kind::Invalid, 0},  // read two ways: refused
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    const BodyFraming framing = FramingOf(ParseRequest("PUT /a HTTP/1.1\r\n" + c.headers + "\r\n"));
    EXPECT_EQ(framing.kind, c.kind);
    EXPECT_EQ(framing.length, c.length);
  }
  EXPECT_TRUE(ExpectsContinue(ParseRequest("PUT /a HTTP/1.1\r\nExpect: 100-Continue\r\n\r\n")));
  EXPECT_FALSE(ExpectsContinue(ParseRequest("PUT /a HTTP/1.1\r\n\r\n")));
}

}  // namespace
}  // namespace lumivo
