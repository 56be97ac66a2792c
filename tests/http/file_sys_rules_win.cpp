// The Windows path rules: names the system reserves, and which targets are taken as
// UTF-8 for the wide-character functions.
#include <gtest/gtest.h>

#include "http/file_sys.h"

namespace lumivo {
namespace {

TEST(ReservedNameTest, DevicesStreamsAndTrailingDotsOrSpaces) {
  struct NameCase {
    Text name;
    bool reserved;
  };
  const NameCase cases[] = {
      {"CON", true},       {"con", true},          {"Con.txt", true},     {"CON .txt", true},
      {"NUL", true},       {"nul.tar.gz", true},   {"AUX", true},         {"PRN.htm", true},
      {"COM1", true},      {"com9.log", true},     {"LPT1", true},        {"lpt5.js", true},
      {"CONIN$", true},    {"conout$.x", true},    {"COM\xC2\xB9", true},  // COM with a superscript one
      {"a:b", true},       {"a.txt::$DATA", true}, {"c:", true},          {"a.", true},
      {"a ", true},        {"...", true},          {"a.txt. . ", true},   {"", true},
      {"CONSOLE", false},  {"COM", false},         {"COM10", false},      {"LPT", false},
      {"icon.png", false}, {"nul_", false},        {"a.txt", false},      {".htaccess", false},
      {"a b", false},      {"\xD6\xD0\xCE\xC4", false},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsReservedName(c.name), c.reserved);
  }
}

TEST(TargetEncodingTest, OnlyWellFormedUtf8WithNonAsciiGoesWide) {
  struct EncodingCase {
    const char* name;
    Text target;
    NameEncoding encoding;
  };
  const EncodingCase cases[] = {
      {"ASCII", "/a/b.txt", NameEncoding::Ansi},
      {"UTF-8 Chinese", "/\xE4\xB8\xAD\xE6\x96\x87.txt", NameEncoding::Utf8},
      {"UTF-8 four bytes", "/\xF0\x9F\x98\x80", NameEncoding::Utf8},
      {"GBK Chinese", "/\xD6\xD0\xCE\xC4.txt", NameEncoding::Ansi},
      {"over-long dot", "/\xC0\xAE\xC0\xAE", NameEncoding::Ansi},
      {"over-long three bytes", "/\xE0\x80\xAE", NameEncoding::Ansi},
      {"surrogate", "/\xED\xA0\x80", NameEncoding::Ansi},
      {"above U+10FFFF", "/\xF4\x90\x80\x80", NameEncoding::Ansi},
      {"cut short", "/\xE4\xB8", NameEncoding::Ansi},
      {"lone continuation", "/\x80", NameEncoding::Ansi},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TargetEncoding(c.target), c.encoding);
  }
}

}  // namespace
}  // namespace lumivo
