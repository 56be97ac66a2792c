// Strict UTF-8: only shortest forms of real characters are well-formed, and a text cut
// from a longer one may end inside its last character.
#include <gtest/gtest.h>

#include "base/utf8.h"

namespace lumivo {
namespace {

TEST(Utf8Test, OnlyShortestFormsOfRealCharactersAreWellFormed) {
  const struct {
    const char* what;
    Text text;
    bool whole;  // well-formed as it stands
    bool cut;    // well-formed when cut from a longer text
  } cases[] = {
      {"empty", "", true, true},
      {"ASCII", "index.htm", true, true},
      {"two bytes", "\xC3\xA9", true, true},                       // é
      {"three bytes", "\xE4\xB8\xAD\xE6\x96\x87", true, true},     // 中文
      {"four bytes", "\xF0\x9F\x98\x80", true, true},              // U+1F600
      {"the last character", "\xF4\x8F\xBF\xBF", true, true},      // U+10FFFF
      {"past the last character", "\xF4\x90\x80\x80", false, false},
      {"an over-long dot", "\xC0\xAE", false, false},
      {"an over-long three-byte form", "\xE0\x80\xAE", false, false},
      {"an over-long four-byte form", "\xF0\x80\x80\xAE", false, false},
      {"a surrogate", "\xED\xA0\x80", false, false},
      {"a lone continuation byte", "a\x80", false, false},
      {"a lead byte no character starts with", "\xFF", false, false},
      {"GBK", "\xD6\xD0\xCE\xC4", false, false},
      {"ending inside a character", "ab\xE4\xB8", false, true},
      {"ending inside it with a wrong byte", "ab\xE4\x41", false, false},
      {"a character broken before the end", "\xE4\xB8" "ab", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsStrictUtf8(c.text), c.whole);
    EXPECT_EQ(IsStrictUtf8(c.text, true), c.cut);
  }
}

TEST(Utf8Test, TellsTheLengthOfEachCharacterOrNone) {
  const Text text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\x80\xE4\xB8";
  EXPECT_EQ(Utf8Length(text, 0), 1u);
  EXPECT_EQ(Utf8Length(text, 1), 2u);
  EXPECT_EQ(Utf8Length(text, 3), 3u);
  EXPECT_EQ(Utf8Length(text, 6), 4u);
  EXPECT_EQ(Utf8Length(text, 10), 0u);     // a continuation byte starts nothing
  EXPECT_EQ(Utf8Length(text, 11), 0u);     // the text ends inside this character
  EXPECT_EQ(Utf8Length(text, 11, true), 2u);  // ... which counts when it was cut there
}

}  // namespace
}  // namespace lumivo
