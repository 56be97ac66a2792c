// Decoding a target's escapes, and the one encoder every escaping goes through.
#include <gtest/gtest.h>

#include "http/percent_encoding.h"

namespace lumivo {
namespace {

// One case: a raw target and the text UrlDecode must give for it.
struct DecodeCase {
  Text target;
  Text expected;
};

// A malformed escape is copied as up to three bytes and reading goes on after them, so in "/%4%41"
// the bytes "%4%" are copied and "41" follows as text. By default '+' becomes a space, and "%00"
// ends the output. "/" alone becomes "/index.htm", the only output longer than its input, hence
// the skipped size check.
TEST(UrlDecodeTest, DecodesEscapesAndCopiesMalformedOnes) {
  const DecodeCase cases[] = {
      {"/", "/index.htm"},
      {"//", "//"},
      {"", ""},
      {"/a%4ab", "/aJb"},
      {"/a%4Ab", "/aJb"},
      {"%41%42%43", "ABC"},
      {"/a%", "/a%"},
      {"/a%4", "/a%4"},
      {"%G", "%G"},
      {"%%", "%%"},
      {"/%4G.txt", "/%4G.txt"},
      {"/%G1.txt", "/%G1.txt"},
      {"/%%41", "/%%41"},
      {"/%4%41", "/%4%41"},
      {"/a+b.txt", "/a b.txt"},
      {"/a%2Bb", "/a+b"},
      {"%2B+%2b", "+ +"},
      {"/a.htm%00.gif", "/a.htm"},
      {"%00", ""},
      {"/x%2Fy%2fz", "/x/y/z"},
      {"/%e4%b8%ad%E6%96%87", "/\xE4\xB8\xAD\xE6\x96\x87"},  // 中文 in UTF-8
      {"/%ff%80", "/\xFF\x80"},
      {"/%2e%2E", "/.."},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.target);
    const Text decoded = UrlDecode(c.target);
    EXPECT_EQ(decoded, c.expected);
    if (c.target != "/") {
      EXPECT_LE(decoded.size(), c.target.size());
    }
  }
}

// In this mode '+' is kept, while "%20" still decodes and "/" still maps to "/index.htm".
TEST(UrlDecodeTest, PlusCanStandForItself) {
  const DecodeCase cases[] = {
      {"/a+b.txt", "/a+b.txt"},
      {"/C++%20Primer.pdf", "/C++ Primer.pdf"},
      {"%2B+%2b", "+++"},
      {"/%+", "/%+"},
      {"+%", "+%"},
      {"/", "/index.htm"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(UrlDecode(c.target, PlusSign::Plus), c.expected);
  }
}

// Each byte the rule picks becomes '%' and two uppercase hex digits. The round trip starts at byte
// 1 because a decoded %00 would end the text.
TEST(PercentEncodedTest, EscapesWhatTheRuleNamesAndDecodesBackWhole) {
  const auto nonLetters = [](unsigned char byte) { return !(byte >= 'a' && byte <= 'z'); };
  const auto none = [](unsigned char) { return false; };
  EXPECT_EQ(PercentEncoded("ab", nonLetters), "ab");
  EXPECT_EQ(PercentEncoded("a b/%", nonLetters), "a%20b%2F%25");
  EXPECT_EQ(PercentEncoded(Text("\0\x7F\xFF", 3), nonLetters), "%00%7F%FF");
  EXPECT_EQ(PercentEncoded("a b", none), "a b");
  EXPECT_EQ(PercentEncoded("", nonLetters), "");
  Text every;
  for (int byte = 1; byte < 256; ++byte) every += static_cast<char>(byte);
  EXPECT_EQ(UrlDecode(PercentEncoded(every, nonLetters), PlusSign::Plus), every);
}

}  // namespace
}  // namespace lumivo
