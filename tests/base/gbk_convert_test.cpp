// GBK <-> UTF-8 conversion.
#include <gtest/gtest.h>

#include "base/gbk_convert.h"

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
    // What GBK lacks: GB18030's four-byte forms.
    {"/home/\x81\x30\x89\x30" "ffentlich", "/home/Öffentlich"},
    {"Bj\x81\x30\x8B\x32rn \x83\x36\x84\x33 \x94\x39\xFC\x36", "Björn 한 😀"},
};

TEST(GbkConvert, RoundTrips) {
  for (const Pair& p : kBothWays) {
    SCOPED_TRACE(p.utf8);
    EXPECT_EQ(GbkToUtf8(p.gbk), p.utf8);
    EXPECT_EQ(Utf8ToGbk(p.utf8), p.gbk);
  }
}

TEST(GbkConvert, WhatTheOtherSideCannotHoldBecomesOneQuestionMarkEach) {
  EXPECT_EQ(Utf8ToGbk("a\xFFz"), "a?z");              // not UTF-8 at all
  EXPECT_EQ(Utf8ToGbk("a\xE5\x90"), "a?");             // cut short at the end
  EXPECT_EQ(GbkToUtf8("a\xFF\xFFz"), "a?z");           // no such GBK character
  EXPECT_EQ(GbkToUtf8("ab\xC6"), "ab?");              // a lone lead byte at the end
  // A client's request line with raw bytes stays readable around them.
  EXPECT_EQ(GbkToUtf8("GET /\xFF\xFF HTTP/1.1\r\n"), "GET /? HTTP/1.1\r\n");
}

// Two-byte characters are converted from a table filled as they come; a text that ends
// in a lone lead byte goes through iconv whole. Both must agree on every pair of bytes.
TEST(GbkConvert, EveryTwoByteCharacterConvertsAsIconvConvertsItInAWholeText) {
  int converted = 0;
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int trail = 0x00; trail <= 0xFF; ++trail) {
      const Text pair{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string fast = GbkToUtf8("a" + pair + "z");
      ASSERT_EQ(fast + "?", GbkToUtf8("a" + pair + "z\xC6")) << std::hex << lead << " " << trail;
      if (fast.find('?') == std::string::npos) ++converted;
    }
  }
  EXPECT_GT(converted, 21000);  // code page 936 holds 21,886 two-byte characters
}

}  // namespace
}  // namespace lumivo
