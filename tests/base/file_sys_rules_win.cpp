// The Windows path rules: names the system reserves, and which targets are taken as
// UTF-8 for the wide-character functions.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "base/file_sys.h"
#include "base/part_file_name.h"
#include "http/resolve_target.h"
#include "support/temp_tree_fixture.h"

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

// Makes a file by its GBK name through the ANSI functions; false when it cannot.
bool WriteAnsiFile(const Text& path, const std::string& content) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                  written == content.size();
  CloseHandle(file);
  return ok;
}

TEST(GbkNameTest, SecondByte5CStaysInsideTheName) {
  constexpr UINT kGbkCodePage = 936;
  if (GetACP() != kGbkCodePage) GTEST_SKIP() << "the system's code page is not GBK";
  // 81 5C is one GBK character; its second byte must neither end a name nor merge
  // with a separator after it.
  const Text character = "\x81\x5C";
  TempTree tree;
  ASSERT_TRUE(CreateDirectoryA((tree.Root() + "\\d" + character).c_str(), nullptr));
  ASSERT_TRUE(WriteAnsiFile(tree.Root() + "\\" + character, "file"));
  ASSERT_TRUE(WriteAnsiFile(tree.Root() + "\\d" + character + "\\a.txt", "inside"));

  struct GbkCase {
    Text target;
    Text rest;
    std::string content;
  };
  const GbkCase cases[] = {
      {"/%81%5C", "\\" + character, "file"},
      {"/" + character, "\\" + character, "file"},
      {"/d%81%5C/a.txt", "\\d" + character + "\\a.txt", "inside"},
      {"/d" + character + "//a.txt", "\\d" + character + "\\a.txt", "inside"},
  };
  for (const GbkCase& c : cases) {
    SCOPED_TRACE(c.target);
    const ResolvedTarget result = ResolveTarget(ParseRequest("GET " + c.target + " HTTP/1.1\r\n\r\n"), tree.Root());
    ASSERT_EQ(result.kind, TargetKind::File);
    EXPECT_EQ(result.path.encoding, NameEncoding::Ansi);
    EXPECT_EQ(result.path.rest, c.rest);
    ReadOnlyFile opened;
    ASSERT_TRUE(opened.Open(result.path));
    EXPECT_EQ(opened.Read(10), c.content);
  }
}

}  // namespace
}  // namespace lumivo

namespace lumivo {
namespace {

TEST(LocalPathOfUriTest, DrivesAndSharesAsWindowsNamesThem) {
  const struct {
    Text host;
    Text path;
    Text local;
  } cases[] = {
      {"", "/C:/My Site", "C:\\My Site"},
      {"", "/c|/site/", "c:\\site\\"},
      {"", "/D:/", "D:\\"},
      {"", "/site", ""},  // no drive: nothing on this machine
      {"", "/", ""},
      {"server", "/share/site", "\\\\server\\share\\site"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host + c.path);
    EXPECT_EQ(LocalPathOfUri(c.host, c.path), c.local);
  }
}

TEST(IsFolderTest, ANameTheSystemWouldShortenIsNoFolder) {
  TempTree tree;
  tree.MakeFolder("site");
  const Text site = tree.RootOf("site");
  const struct {
    Text path;
    bool folder;
  } cases[] = {
      {site, true},
      {site + "\\", true},
      {site + " ", false},  // found as "site", but nothing under "site \" is
      {site + ".", false},
      {site + " \\", false},
      {site + "\\.", true},
      {site + "\\..", true},
      {site + "\\x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsFolder(c.path), c.folder);
  }
}

// The 8.3 short name the system gives the file at path, or empty when it has none.
Text ShortNameOf(const std::filesystem::path& path) {
  wchar_t buffer[MAX_PATH];
  const DWORD got = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
  if (got == 0 || got >= MAX_PATH) return Text();
  const std::filesystem::path shortPath(std::wstring(buffer, got));
  const Text name = shortPath.filename().string();
  return name == path.filename().string() ? Text() : name;
}

// A short name reaches the same file as its long one: one whose long name no request
// may use is missing by its short name too, and others stay reachable by both.
TEST(ShortNameTest, AShortNameReachesNothingItsLongNameMayNot) {
  TempTree tree;
  const Text part = NewPartFileName();
  const struct {
    Text name;
    bool reachable;
  } cases[] = {
      {part, false},
      {"holiday photos of 2026.jpeg", true},
      {"~$quarterly report.docx", true},  // a "~" of its own is no short name
  };
  int shortened = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tree.Write(c.name, "content");
    const Text shortName = ShortNameOf(tree.PathOf(c.name));
    if (shortName.empty()) continue;  // the file system keeps no short names
    ++shortened;
    const LocalPath path{tree.Root(), "\\" + shortName};
    EXPECT_EQ(LookUp(path), c.reachable ? EntryKind::File : EntryKind::None) << shortName;
    ReadOnlyFile file;
    EXPECT_EQ(file.Open(path), c.reachable) << shortName;
    EXPECT_FALSE(file.Denied());
    const ResolvedTarget resolved = ResolveTarget(ParseRequest("GET /" + shortName + " HTTP/1.1\r\n\r\n"), tree.Root());
    EXPECT_EQ(resolved.kind, c.reachable ? TargetKind::File : TargetKind::NotFound) << shortName;
    // The long name as before: the resolver's own refusal, or the file.
    EXPECT_EQ(LookUp(LocalPath{tree.Root(), "\\" + c.name}), EntryKind::File);
  }
  if (shortened == 0) GTEST_SKIP() << "this file system gives no short names";
}

}  // namespace
}  // namespace lumivo
