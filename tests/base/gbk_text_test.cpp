// The GBK text rules: searches that respect two-byte characters, replace-all,
// trim, lower, substring and reading numbers the way the port box is read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "base/gbk_text.h"

namespace lumivo {
namespace {

// GBK characters used below. B0 A1 is 啊; 81 5C has the backslash byte as its trail byte,
// 81 40 an '@', 81 41 an 'A' and 81 61 an 'a'.
const Text kAh = "\xB0\xA1";           // 啊
// The trail bytes of these pairs look like ASCII characters, so a byte-wise search would find
// false matches inside them.
const Text kTrailBackslash = "\x81\x5C";
const Text kTrailAt = "\x81\x40";
const Text kTrailUpperA = "\x81\x41";
const Text kTrailLowerA = "\x81\x61";
// A1 A1 is the full-width space, which Trim and ReadNumber take as a blank.
const Text kFullWidthSpace = "\xA1\xA1";

// start is one-based, and expected is the one-based byte position of the match or kNoPosition.
struct FindCase {
  const char* name;
  Text text;
  Text word;
  int start;
  bool ignoreCase;
  int expected;
};

// A match may start only at the first byte of a character. In 81 5C 5C, the first 5C is a trail
// byte, so the backslash is found at 3. In C1 B0 A1 41, the bytes B0 A1 straddle two characters
// and do not match 啊. With case ignored, 81 41 'a' matches "a" at 3, not at the trail byte 'A'.
TEST(GbkFind, FirstMatchAtCharacterStarts) {
  const FindCase cases[] = {
      {"plain", "GET /a HTTP/1.1", " ", 1, false, 4},
      {"from start", "GET /a HTTP/1.1", " ", 5, false, 7},
      {"start on the match", "abcabc", "abc", 4, false, 4},
      {"start below 1 reads as 1", "abc", "a", 0, false, 1},
      {"start past the end", "abc", "a", 9, false, kNoPosition},
      {"missing", "abc", "x", 1, false, kNoPosition},
      {"empty word", "abc", "", 1, false, kNoPosition},
      {"empty text", "", "a", 1, false, kNoPosition},
      {"word longer than text", "ab", "abc", 1, false, kNoPosition},
      {"match running past the end", "xab", "abc", 1, false, kNoPosition},
      {"trail byte 5C is not a backslash", "a" + kTrailBackslash + "b", "\\", 1, false, kNoPosition},
      {"real backslash after one", kTrailBackslash + "\\", "\\", 1, false, 3},
      {"trail byte 40 is not an at sign", kTrailAt + "x@y", "@", 1, false, 4},
      {"double-byte word", "x" + kAh + "y", kAh, 1, false, 2},
      {"pair straddling two characters", "\xC1\xB0\xA1\x41", kAh, 1, false, kNoPosition},
      {"case kept", "Range: bytes=5", "range: BYTES=", 1, false, kNoPosition},
      {"case ignored", "Range: bytes=5", "range: BYTES=", 1, true, 1},
      {"trail byte not folded", kTrailUpperA + "a", "a", 1, true, 3},
      {"trail byte compared exactly", kTrailUpperA, kTrailLowerA, 1, true, kNoPosition},
      {"only ASCII letters fold", "\xC0x", "\xE0X", 1, true, kNoPosition},
      {"CR LF", "GET / HTTP/1.1\r\nHost: a\r\n", "\r\n", 1, false, 15},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Find(c.text, c.word, c.start, c.ignoreCase), c.expected) << c.name;
  }
}

// before is one-based; 0 or a negative value means the whole text is searched.
struct FindLastCase {
  const char* name;
  Text text;
  Text word;
  int before;
  bool ignoreCase;
  int expected;
};

// A match at p of length n counts only when it ends before before, that is when p + n - 1 <
// before. In "abab", the match at 3 ends at 4: with before 4 it is excluded and the answer is 1,
// while with before 5 it counts.
TEST(GbkFind, LastMatchWhollyBeforeAPosition) {
  const FindLastCase cases[] = {
      {"anywhere", "a b c", " ", 0, false, 4},
      {"negative before means anywhere", "a b c", " ", -3, false, 4},
      {"before the request line end", "GET /a HTTP/1.1\r\nX: y z\r\n", " ", 16, false, 7},
      {"match ending at before is excluded", "abab", "ab", 4, false, 1},
      {"match ending just before is kept", "abab", "ab", 5, false, 3},
      {"before past the end", "abab", "ab", 99, false, 3},
      {"before at the first byte", "abab", "ab", 1, false, kNoPosition},
      {"missing", "abc", "x", 0, false, kNoPosition},
      {"empty word", "abc", "", 0, false, kNoPosition},
      {"trail byte 5C skipped", "\\x" + kTrailBackslash, "\\", 0, false, 1},
      {"case ignored, last one wins", "range: bytes=1\r\nRANGE: BYTES=2\r\n", "Range: bytes=", 0, true, 17},
      {"case kept", "range: bytes=1\r\nRANGE: BYTES=2\r\n", "Range: bytes=", 0, false, kNoPosition},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindLast(c.text, c.word, c.before, c.ignoreCase), c.expected) << c.name;
  }
}

struct ReplaceCase {
  const char* name;
  Text text;
  Text word;
  Text replacement;
  bool ignoreCase;
  Text expected;
};

// After each replacement the scan resumes past the matched bytes, and the inserted text is not
// scanned again. Three backslashes with the word "\\\\" give one replacement plus the third
// backslash, so two in all, and "aaa" gives "ba". Word matches follow the same character starts as
// Find, so 81 5C is never split.
TEST(GbkReplaceAll, ReplacesWithoutRescanning) {
  const ReplaceCase cases[] = {
      {"every slash", "/a/b/", "/", "\\", false, "\\a\\b\\"},
      {"inserted text not rescanned", "\\\\\\", "\\\\", "\\", false, "\\\\"},
      {"replacement holding the word", "aa", "a", "aa", false, "aaaa"},
      {"scan resumes after the match", "aaa", "aa", "b", false, "ba"},
      {"no match", "abc", "x", "y", false, "abc"},
      {"empty word leaves the text", "abc", "", "y", false, "abc"},
      {"deleting", "x-y-z", "-", "", false, "xyz"},
      {"trail byte 5C kept", kTrailBackslash + "/", "/", "\\", false, kTrailBackslash + "\\"},
      {"trail byte 5C kept in the collapse", kTrailBackslash + "\\", "\\\\", "\\", false, kTrailBackslash + "\\"},
      {"ignoring case", "a RANGE: BYTES=5", "range: bytes=", "", true, "a 5"},
      {"single-byte word drops a lone last lead byte", "a/\xB0", "/", "\\", false, "a\\"},
      {"longer word keeps a lone last lead byte", "ab\xB0", "ab", "x", false, "x\xB0"},
      {"placeholder", "Date: \xCA\xB1\xBC\xE4\r\n", "\xCA\xB1\xBC\xE4", "Tue", false, "Date: Tue\r\n"},
      {"placeholder split over characters", "\xB0\xCA\xB1\xBC\xE4", "\xCA\xB1\xBC\xE4", "x", false,
       "\xB0\xCA\xB1\xBC\xE4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceAll(c.text, c.word, c.replacement, c.ignoreCase), c.expected) << c.name;
  }
}

// Only spaces and full-width spaces are trimmed, and only at the ends; tabs and CR LF stay. A lone
// lead byte at the end is dropped. In B0 A1 A1, the bytes A1 A1 belong to two different
// characters, so only the last lone A1 goes.
TEST(GbkTrim, SpacesAndFullWidthSpacesAtBothEnds) {
  const struct {
    const char* name;
    Text text;
    Text expected;
  } cases[] = {
      {"spaces", "  81 ", "81"},
      {"inner spaces stay", " a b ", "a b"},
      {"full-width spaces", kFullWidthSpace + "81" + kFullWidthSpace + " ", "81"},
      {"tabs and line ends stay", "\t81\r\n", "\t81\r\n"},
      {"only blanks", " " + kFullWidthSpace + " ", ""},
      {"empty", "", ""},
      {"lone last lead byte", "81\xB0", "81"},
      {"blank before a lone last lead byte", "81 \xB0", "81"},
      {"A1 A1 read across characters is not a space", "\xB0\xA1\xA1", "\xB0\xA1"},
      {"double-byte characters kept", kAh + " ", kAh},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Trim(c.text), c.expected) << c.name;
  }
}

// Only A to Z outside two-byte characters are lowered. '@', '[' and '`' border that range and stay
// as they are, as do the trail byte of 81 41 and the pair C0 C1.
TEST(GbkLower, OnlyAsciiCapitalsOfSingleByteCharacters) {
  EXPECT_EQ(Lower("IMG.GIF"), "img.gif");
  EXPECT_EQ(Lower("a-Z@[`"), "a-z@[`");
  EXPECT_EQ(Lower(kTrailUpperA + "A"), kTrailUpperA + "a");
  EXPECT_EQ(Lower("\xC0\xC1"), "\xC0\xC1");
  EXPECT_EQ(Lower(""), "");
}

// Positions are one-based within "GET /a b", whose length is 8. A start of 0, a start past the end
// or a length of 0 or less gives an empty string, and a length running past the end is cut, so
// start 5 with length 99 gives "/a b".
TEST(GbkSubstring, OneBasedAndCutAtTheEnd) {
  const struct {
    int start;
    int length;
    Text expected;
  } cases[] = {
      {1, 3, "GET"}, {5, 2, "/a"}, {5, 99, "/a b"}, {8, 1, "b"},
      {0, 3, ""},    {9, 1, ""},   {1, 0, ""},      {1, -1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Substring("GET /a b", c.start, c.length), c.expected) << c.start << "," << c.length;
  }
  EXPECT_EQ(Substring("", 1, 1), "");
}

// Only the longest leading prefix that forms a number is read, and anything else gives 0.
// Full-width A3 forms count as their ASCII digits, sign, point and exponent, so A3AD A3B1 A3AE
// A3B5 A3C5 A3B2 reads as -1.5E2, which is -150. A value that is too large becomes infinity and
// one too small becomes 0. "0.001e400" overflows because the exponent applies to the whole number,
// giving 1e397.
TEST(GbkReadNumber, Forms) {
  const struct {
    const char* name;
    Text text;
    double expected;
  } cases[] = {
      {"integer", "8080", 8080},
      {"leading white space", " \t\r\n12", 12},
      {"plus sign", "+7", 7},
      {"minus sign", "-5", -5},
      {"fraction", "81.9", 81.9},
      {"point without fraction", "5.", 5},
      {"fraction without integer", ".5", 0.5},
      {"exponent", "1e3", 1000},
      {"negative exponent", "25E-1", 2.5},
      {"exponent without digits stops", "7e", 7},
      {"signed exponent without digits stops", "7e+x", 7},
      {"stops at the first foreign character", "500-999", 500},
      {"letters", "abc", 0},
      {"empty", "", 0},
      {"lone sign", "-", 0},
      {"lone point", ".", 0},
      {"space after the sign stops", "- 5", 0},
      {"no hexadecimal", "0x10", 0},
      {"no infinity word", "inf", 0},
      {"full-width digits", "\xA3\xB8\xA3\xB0\xA3\xB8\xA3\xB0", 8080},
      {"full-width sign, point and exponent", "\xA3\xAD\xA3\xB1\xA3\xAE\xA3\xB5\xA3\xC5\xA3\xB2", -150},
      {"full-width space is white space", kFullWidthSpace + "9", 9},
      {"mixed widths", "1\xA3\xB2" "3", 123},
      {"A3 as a trail byte is no prefix", "\xB0\xA3\xB1", 0},
      {"huge", "1e400", std::numeric_limits<double>::infinity()},
      {"huge negative", "-1e400", -std::numeric_limits<double>::infinity()},
      {"huge mantissa", std::string(400, '9'), std::numeric_limits<double>::infinity()},
      {"tiny", "1e-400", 0},
      {"tiny fraction", "0." + std::string(400, '0') + "1", 0},
      {"tiny fraction with a large exponent", "0.001e400", std::numeric_limits<double>::infinity()},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(ReadNumber(c.text), c.expected) << c.name;
  }
}

// Truncation goes toward zero and saturates. 2^63 lies just past the int64 maximum and clamps to
// it, -2^63 is exactly the minimum, and NaN gives 0.
TEST(GbkTruncate, TowardZeroAndSaturating) {
  const struct {
    double value;
    std::int64_t expected;
  } cases[] = {
      {81.9, 81},
      {-81.9, -81},
      {0.0, 0},
      {-0.5, 0},
      {5368709120.0, 5368709120},
      {9223372036854775808.0, std::numeric_limits<std::int64_t>::max()},
      {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
      {1e300, std::numeric_limits<std::int64_t>::max()},
      {-std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::min()},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TruncateToInt64(c.value), c.expected) << c.value;
  }
}

// Values outside 1 to 65535 give 0 rather than wrapping. 65616 is 65536 + 80 and would otherwise
// become port 80, and 83887 - 65536 = 18351. "0.5" truncates to 0. 40000 shows that the value is
// not read as a signed 16-bit number.
TEST(GbkPortNumber, PortBoxTexts) {
  // raw: what PortNumber gives (0 for a number that is no port); port: what Start
  // then listens on, since 0 selects 80.
  const struct {
    const char* name;
    Text text;
    std::uint16_t raw;
    int port;
  } cases[] = {
      {"plain", "8080", 8080, 8080},
      {"spaces around", " 81 ", 81, 81},
      {"fraction truncated", "81.9", 81, 81},
      {"full-width digits", "\xA3\xB8\xA3\xB0\xA3\xB8\xA3\xB0", 8080, 8080},
      {"full-width spaces around", kFullWidthSpace + "81" + kFullWidthSpace, 81, 81},
      {"empty", "", 0, 80},
      {"letters", "abc", 0, 80},
      {"zero", "0", 0, 80},
      {"negative", "-5", 0, 80},
      {"negative, low bits 1", "-65535", 0, 80},
      {"above 32767", "40000", 40000, 40000},
      {"largest port", "65535", 65535, 65535},
      {"largest port with a fraction", "65535.9", 65535, 65535},
      {"past 65535", "70000", 0, 80},
      {"past 65535, low bits 80", "65616", 0, 80},
      {"65536", "65536", 0, 80},
      {"past 65535, low bits 18351", "83887", 0, 80},
      {"below 1", "0.5", 0, 80},
      {"exponent", "8e3", 8000, 8000},
      {"huge", "1e30", 0, 80},
      {"huge negative", "-1e30", 0, 80},
  };
  for (const auto& c : cases) {
    const std::uint16_t raw = PortNumber(c.text);
    EXPECT_EQ(raw, c.raw) << c.name;
    EXPECT_EQ(raw == 0 ? 80 : raw, c.port) << c.name;
  }
}

}  // namespace
}  // namespace lumivo
