// The window's GBK <-> UTF-8 conversion.
#include <gtest/gtest.h>

#include "window/gbk_convert.h"

namespace lumivo {
namespace {

struct Pair {
  const char* gbk;
  const char* utf8;
};

const Pair kBothWays[] = {
    {"", ""},
    {"8080", "8080"},
    {"\xC6\xF4\xB6\xAF", "启动"},
    {"\xA3\xB8\xA3\xB0\xA3\xB8\xA3\xB0", "８０８０"},  // full-width digits
    {"\xD0\xC5\xCF\xA2\xA3\xBA", "信息："},
    {"/srv/\xCD\xF8\xD5\xBE/a b", "/srv/网站/a b"},
};

TEST(GbkConvert, RoundTrips) {
  for (const Pair& p : kBothWays) {
    SCOPED_TRACE(p.utf8);
    EXPECT_EQ(GbkToUtf8(p.gbk), p.utf8);
    EXPECT_EQ(Utf8ToGbk(p.utf8), p.gbk);
  }
}

TEST(GbkConvert, WhatTheOtherSideCannotHoldBecomesOneQuestionMarkEach) {
  EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80z"), "a?z");  // an emoji has no GBK form
  EXPECT_EQ(Utf8ToGbk("a\xFFz"), "a?z");              // not UTF-8 at all
  EXPECT_EQ(Utf8ToGbk("a\xE5\x90"), "a?");             // cut short at the end
  EXPECT_EQ(GbkToUtf8("a\xFF\xFFz"), "a?z");           // no such GBK character
  EXPECT_EQ(GbkToUtf8("ab\xC6"), "ab?");              // a lone lead byte at the end
  // A client's request line with raw bytes stays readable around them.
  EXPECT_EQ(GbkToUtf8("GET /\xFF\xFF HTTP/1.1\r\n"), "GET /? HTTP/1.1\r\n");
}

}  // namespace
}  // namespace lumivo
