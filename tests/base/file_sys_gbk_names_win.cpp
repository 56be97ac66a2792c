// GBK names on Windows reach the files the wide-character functions know by the
// same characters, through code page 936 itself rather than the system's code page.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/file_sys.h"
#include "support/temp_tree_fixture.h"

namespace lumivo {
namespace {

// 网站 and 数据.txt, as the system's wide names and as GBK.
const wchar_t kFolderWide[] = L"\u7F51\u7AD9";
const wchar_t kFileWide[] = L"\u6570\u636E.txt";
const char kFolderGbk[] = "\xCD\xF8\xD5\xBE";
const char kFileGbk[] = "\xCA\xFD\xBE\xDD.txt";

TEST(GbkFileNamesTest, AGbkRootAndRestReachTheFileOfTheSameCharacters) {
  TempTree tree;
  const std::wstring folder = tree.Path().wstring() + L"\\" + kFolderWide;
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  HANDLE file = CreateFileW((folder + L"\\" + kFileWide).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "chinese", 7, &written, nullptr));
  CloseHandle(file);

  const LocalPath path{tree.Root() + "\\" + kFolderGbk, Text("\\") + kFileGbk, NameEncoding::Ansi};
  EXPECT_EQ(LookUp(path), EntryKind::File);
  EXPECT_EQ(LookUp(LocalPath{tree.Root(), Text("\\") + kFolderGbk, NameEncoding::Ansi}), EntryKind::Folder);
  ReadOnlyFile opened;
  ASSERT_TRUE(opened.Open(path));
  EXPECT_EQ(opened.Read(100), "chinese");
}

TEST(GbkFileNamesTest, BytesThatAreNoGbkTextNameNothing) {
  TempTree tree;
  tree.Write("a.txt", "a");
  // A lone lead byte, and a pair GBK leaves undefined: never a look-alike of another name.
  for (const Text& broken : {Text("\\a.txt\x81"), Text("\\\xFF\xFF"), Text("\\a\x80.txt")}) {
    SCOPED_TRACE(broken);
    const LocalPath path{tree.Root(), broken, NameEncoding::Ansi};
    EXPECT_EQ(LookUp(path), EntryKind::None);
    ReadOnlyFile opened;
    EXPECT_FALSE(opened.Open(path));
  }
  EXPECT_EQ(LookUp(LocalPath{tree.Root() + "\x81", "\\a.txt", NameEncoding::Ansi}), EntryKind::None);
}

TEST(GbkFileNamesTest, TheExecutablesFolderIsItsPathInGbk) {
  wchar_t module[MAX_PATH * 4] = {};
  const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH * 4);
  ASSERT_GT(length, 0u);
  std::wstring wide(module, length);
  wide.resize(wide.rfind(L'\\'));
  const Text folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  wchar_t back[MAX_PATH * 4] = {};
  const int got = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, folder.data(), static_cast<int>(folder.size()), back,
                                      MAX_PATH * 4);
  EXPECT_EQ(std::wstring(back, got > 0 ? got : 0), wide);
}

}  // namespace
}  // namespace lumivo
