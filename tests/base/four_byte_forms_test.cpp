// GB18030's four-byte forms: known characters, every form back to its character,
// and byte runs that are no form.
#include <gtest/gtest.h>

#include <string>

#include "base/four_byte_forms.h"

namespace lumivo {
namespace {

TEST(FourByteFormsTest, KnownCharactersTakeTheirForms) {
  const struct {
    char32_t cp;
    const char* form;
  } cases[] = {
      {0x80, "\x81\x30\x81\x30"},        // the first
      {0xD6, "\x81\x30\x89\x30"},        // Ö
      {0xE4, "\x81\x30\x8A\x31"},        // ä
      {0xF6, "\x81\x30\x8B\x32"},        // ö
      {0xD55C, "\x83\x36\x84\x33"},      // 한
      {0xFFFF, "\x84\x31\xA4\x39"},      // the last of the first plane
      {0x10000, "\x90\x30\x81\x30"},     // the first beyond it
      {0x1F600, "\x94\x39\xFC\x36"},     // 😀
      {0x10FFFF, "\xE3\x32\x9A\x35"},    // the last
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.cp));
    EXPECT_EQ(FourByteForm(c.cp), c.form);
    EXPECT_EQ(FromFourByteForm(c.form, 4), c.cp);
  }
}

TEST(FourByteFormsTest, EveryFormNamesItsCharacterAgainAndHoldsNoAsciiCharacter) {
  int forms = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; cp += cp < 0x10000 ? 1 : 97) {
    const std::string form = FourByteForm(cp);
    if (form.empty()) continue;
    ++forms;
    ASSERT_EQ(form.size(), 4u);
    ASSERT_EQ(FromFourByteForm(form.data(), form.size()), cp) << static_cast<unsigned>(cp);
    // Read two bytes at a time, as the engine walks its texts: each pair starts with a
    // lead byte, and the bytes a path search looks for are never there.
    for (int i = 0; i < 4; i += 2) {
      ASSERT_GE(static_cast<unsigned char>(form[i]), 0x81);
      ASSERT_NE(form[i + 1], '/');
      ASSERT_NE(form[i + 1], '\\');
      ASSERT_NE(form[i + 1], '.');
      ASSERT_NE(form[i + 1], '?');
    }
  }
  EXPECT_GT(forms, 39000);
  // ASCII, the surrogates and what lies beyond Unicode have none.
  for (char32_t cp : {char32_t{0}, char32_t{'A'}, char32_t{0x7F}, char32_t{0xD800}, char32_t{0xDFFF},
                      char32_t{0x110000}}) {
    EXPECT_EQ(FourByteForm(cp), "") << static_cast<unsigned>(cp);
  }
}

TEST(FourByteFormsTest, BytesThatAreNoFormGiveNothing) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut short", std::string("\x81\x30\x81", 3)},
      {"a GBK pair", "\xB9\xB2\xCF\xED"},
      {"no digit second", "\x81\x41\x81\x30"},
      {"no lead third", "\x81\x30\x30\x30"},
      {"between the planes' numbers", "\x84\x31\xA5\x30"},
      {"beyond Unicode", "\xE3\x32\x9A\x36"},
      {"a lead byte of FF", "\xFF\x30\x81\x30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FromFourByteForm(c.bytes.data(), c.bytes.size()), 0u);
  }
}

}  // namespace
}  // namespace lumivo
