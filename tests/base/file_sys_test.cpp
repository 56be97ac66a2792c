// The file layer: reading a file in pieces from an offset, what the lookup reports,
// and the executable's folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/file_sys.h"
#include "support/temp_tree_fixture.h"

namespace lumivo {
namespace {

// The lookups take a path as a root plus a rest of its own, so this keeps the tree's root apart
// and gives a rest of one kPathSeparator and then relative; for "data.bin" that is the separator
// followed by "data.bin". Every test in this file uses NameEncoding::Bytes through it.
LocalPath PathIn(const TempTree& tree, const std::string& relative) {
  return LocalPath{tree.Root(), Text(1, kPathSeparator) + relative, NameEncoding::Bytes};
}

// A byte pattern without long repeats, so that a piece read from the wrong offset shows.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // Byte i is (i * 7 + i / 251) & 0xFF. Since 7 is odd, i * 7 alone would repeat every 256 bytes,
  // and the i / 251 term breaks that repeat: byte 256 is 1793 & 0xFF = 1, not the 0 of byte 0, and
  // byte 251 is 1758 & 0xFF = 222.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

TEST(ReadOnlyFileTest, ReadsInPiecesUpToTheLength) {
  TempTree tree;
  const std::string content = Pattern(20000);
  tree.Write("data.bin", content);
  ReadOnlyFile file;
  ASSERT_TRUE(file.Open(PathIn(tree, "data.bin")));
  EXPECT_EQ(file.Length(), 20000);
  std::string got;
  // 20000 bytes read 8000 at a time give 8000, 8000 and then the 4000 that remain. AtEnd stays
  // false until the last of them has been read.
  for (std::size_t expected : {8000u, 8000u, 4000u}) {
    ASSERT_FALSE(file.AtEnd());
    Bytes piece = file.Read(8000);
    EXPECT_EQ(piece.size(), expected);
    got += piece;
  }
  EXPECT_TRUE(file.AtEnd());
  // Once at the end, a further Read gives an empty piece and does not fail.
  EXPECT_TRUE(file.Read(8000).empty());
  EXPECT_EQ(got, content);
}

TEST(ReadOnlyFileTest, SeeksFromTheBeginning) {
  TempTree tree;
  const std::string content = Pattern(1000);
  tree.Write("data.bin", content);
  ReadOnlyFile file;
  ASSERT_TRUE(file.Open(PathIn(tree, "data.bin")));
  struct SeekCase {
    std::int64_t offset;
    std::size_t expected;
  };
  // The order runs to offset 1000, which equals the length, and then back to 500. Seeking to the
  // very end is allowed and reads nothing, and seeking backwards after reaching the end works
  // again.
  for (const SeekCase& c : {SeekCase{1, 999}, SeekCase{999, 1}, SeekCase{0, 1000}, SeekCase{1000, 0}, SeekCase{500, 500}}) {
    SCOPED_TRACE(c.offset);
    ASSERT_TRUE(file.Seek(c.offset));
    EXPECT_EQ(file.AtEnd(), c.expected == 0);
    Bytes rest = file.Read(4096);
    EXPECT_EQ(rest, content.substr(static_cast<std::size_t>(c.offset)));
    EXPECT_EQ(rest.size(), c.expected);
  }
  // A negative offset is refused rather than clamped to 0.
  EXPECT_FALSE(file.Seek(-1));
}

TEST(ReadOnlyFileTest, EmptyFileIsAtItsEndAtOnce) {
  TempTree tree;
  tree.Write("empty.txt", "");
  ReadOnlyFile file;
  ASSERT_TRUE(file.Open(PathIn(tree, "empty.txt")));
  // The Length of an empty file is 0, and AtEnd holds right after opening, before any Read.
  EXPECT_EQ(file.Length(), 0);
  EXPECT_TRUE(file.AtEnd());
  EXPECT_TRUE(file.Read(8000).empty());
}

TEST(ReadOnlyFileTest, RefusesWhatIsNotAReadableFile) {
  TempTree tree;
  tree.MakeFolder("folder");
  tree.Write("a.txt", "a");
  ReadOnlyFile file;
  // One object is reused for every refused name. After each failed Open it reports IsOpen false
  // and gives empty reads. "a.txt/x" treats a file as if it were a folder.
  for (const char* name : {"folder", "missing.txt", "folder/missing.txt", "a.txt/x"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(file.Open(PathIn(tree, name)));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.Read(10).empty());
  }
  LocalPath withZero = PathIn(tree, "a.txt");
  // The rest gains a zero byte and then "x". Open must refuse it rather than stop at the zero byte
  // and reach the existing a.txt.
  withZero.rest += std::string("\0x", 2);
  EXPECT_FALSE(file.Open(withZero));
}

// Length is fixed when the file is opened. Both files are changed only after Open, the first by
// appending 50 bytes and the second by cutting it from 100 bytes to 40.
TEST(ReadOnlyFileTest, NeverReadsPastTheLengthSeenAtOpening) {
  TempTree tree;
  tree.Write("growing.txt", std::string(100, 'a'));
  tree.Write("shrinking.txt", std::string(100, 'b'));
  ReadOnlyFile growing, shrinking;
  ASSERT_TRUE(growing.Open(PathIn(tree, "growing.txt")));
  ASSERT_TRUE(shrinking.Open(PathIn(tree, "shrinking.txt")));
  {
    std::ofstream more(tree.PathOf("growing.txt"), std::ios::binary | std::ios::app);
    more << std::string(50, 'c');
  }
  std::filesystem::resize_file(tree.PathOf("shrinking.txt"), 40);

  // Only the 100 bytes seen at opening come back; the appended 'c' bytes are never read.
  EXPECT_EQ(growing.Read(8000), std::string(100, 'a'));
  EXPECT_TRUE(growing.AtEnd());
  EXPECT_TRUE(growing.Read(8000).empty());

  EXPECT_EQ(shrinking.Read(8000), std::string(40, 'b'));
  // The missing bytes read as nothing while the end has not been reached.
  EXPECT_TRUE(shrinking.Read(8000).empty());
  // 40 of the 100 bytes have been read, so the end is not reached even though nothing more
  // arrives.
  EXPECT_FALSE(shrinking.AtEnd());
}

TEST(ReadOnlyFileTest, OpenReplacesTheFileHeldBefore) {
  TempTree tree;
  tree.Write("one.txt", "one");
  tree.Write("two.txt", "second");
  ReadOnlyFile file;
  ASSERT_TRUE(file.Open(PathIn(tree, "one.txt")));
  // A second Open on an open object replaces the first file. Length and Read then report the
  // second file only.
  ASSERT_TRUE(file.Open(PathIn(tree, "two.txt")));
  EXPECT_EQ(file.Length(), 6);
  EXPECT_EQ(file.Read(100), "second");
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  // The file was not kept open: it can be removed and its folder with it.
  std::error_code error;
  std::filesystem::remove_all(tree.Path(), error);
  EXPECT_FALSE(error) << error.message();
}

TEST(ReadOnlyFileTest, LengthsAndOffsetsBeyondFourGigabytes) {
  TempTree tree;
  // 2^32 = 4294967296 and 5 * 2^30 = 5368709120, so both the length and the marker's offset need
  // more than 32 bits.
  constexpr std::int64_t kFourGiB = std::int64_t{1} << 32;
  constexpr std::int64_t kLength = 5 * (std::int64_t{1} << 30);
  const std::filesystem::path path = tree.PathOf("large.bin");
  {
    // Sparse: only the marker's block is written.
    std::ofstream out(path, std::ios::binary);
    out.seekp(kFourGiB + 500);
    out << "marker";
    ASSERT_TRUE(out);
  }
  std::error_code error;
  // Growing the file to 5 GiB after the marker leaves zero bytes at its tail.
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(kLength), error);
  if (error) GTEST_SKIP() << "no room for a sparse file of 5 GiB: " << error.message();
  ReadOnlyFile file;
  ASSERT_TRUE(file.Open(PathIn(tree, "large.bin")));
  EXPECT_EQ(file.Length(), kLength);
  ASSERT_TRUE(file.Seek(kFourGiB + 500));
  EXPECT_EQ(file.Read(6), "marker");
  // Only 3 bytes remain at kLength - 3, so asking for 100 gives 3 zero bytes, and the file is then
  // at its end.
  ASSERT_TRUE(file.Seek(kLength - 3));
  EXPECT_EQ(file.Read(100), std::string(3, '\0'));
  EXPECT_TRUE(file.AtEnd());
}

TEST(LookUpTest, TellsFilesFromFoldersAndNothing) {
  TempTree tree;
  tree.Write("a.txt", "a");
  tree.MakeFolder("sub");
  struct LookUpCase {
    const char* name;
    EntryKind kind;
  };
  for (const LookUpCase& c : {LookUpCase{"a.txt", EntryKind::File}, LookUpCase{"sub", EntryKind::Folder},
                              LookUpCase{"missing", EntryKind::None}, LookUpCase{"sub/missing", EntryKind::None},
                              LookUpCase{"a.txt/x", EntryKind::None}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LookUp(PathIn(tree, c.name)), c.kind);
  }
  // An empty rest names the root itself, which is reported as a folder.
  EXPECT_EQ(LookUp(LocalPath{tree.Root(), "", NameEncoding::Bytes}), EntryKind::Folder);
}

// 网站 根 as GBK: the web root as the window hands it over.
const char kChineseRootGbk[] = "\xCD\xF8\xD5\xBE \xB8\xF9";
// The same characters as kChineseRootGbk, in UTF-8. The tree is written by this name, while the
// lookups below go through the GBK bytes.
const char kChineseRootUtf8[] = "\xE7\xBD\x91\xE7\xAB\x99 \xE6\xA0\xB9";

TEST(GbkRootTest, AGbkWebRootReachesTheFolderOfTheSameCharacters) {
  TempTree tree;
  tree.Write(std::string(kChineseRootUtf8) + "/a.txt", "inside");
  const Text root = tree.Root() + kPathSeparator + kChineseRootGbk;
  const LocalPath file{root, Text(1, kPathSeparator) + "a.txt", NameEncoding::Bytes};
  EXPECT_EQ(LookUp(LocalPath{root, "", NameEncoding::Bytes}), EntryKind::Folder);
  EXPECT_EQ(LookUp(file), EntryKind::File);
  ReadOnlyFile opened;
  ASSERT_TRUE(opened.Open(file));
  EXPECT_EQ(opened.Read(100), "inside");
  // The name's UTF-8 bytes read as GBK are other characters: no such folder.
  const Text misread = tree.Root() + kPathSeparator + kChineseRootUtf8;
  // The lookup reads the root as GBK, so these UTF-8 bytes name other characters and reach no
  // folder.
  EXPECT_EQ(LookUp(LocalPath{misread, Text(1, kPathSeparator) + "a.txt", NameEncoding::Bytes}), EntryKind::None);
}

TEST(GbkFolderNameTest, NamesTheSameFolderWhateverItsCharacters) {
  struct FolderCase {
    const char* name;  // UTF-8
    Text text;         // the folder's text: GBK, four-byte forms for what GBK lacks
  };
  const FolderCase cases[] = {
      {"plain", "plain"},
      {kChineseRootUtf8, kChineseRootGbk},
      {"C++ \xE7\xAC\x94\xE8\xAE\xB0", "C++ \xB1\xCA\xBC\xC7"},            // C++ 笔记
      {"Bj\xC3\xB6rn share", "Bj\x81\x30\x8B\x32rn share"},                    // ö
      {"\xC3\x96" "ffentlich", "\x81\x30\x89\x30" "ffentlich"},                    // Öffentlich
      {"\xED\x95\x9C\xEA\xB5\xAD", "\x83\x36\x84\x33\x82\x37\xF4\x30"},  // 한국
      {"\xF0\x9F\x98\x80 x", "\x94\x39\xFC\x36 x"},                          // an emoji
  };
  TempTree tree;
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    tree.Write(std::string(c.name) + "/a.txt", c.name);
    // GbkFolderName turns the folder's native path into the root, a separator and the folder's GBK
    // text. A character that GBK lacks takes its four-byte form, for example ö becomes 81 30 8B
    // 32.
    const Text text = GbkFolderName(tree.PathOf(c.name).native());
    ASSERT_EQ(text, tree.Root() + kPathSeparator + c.text);
    // The returned text must lead back to the same folder, both as a folder and through the file
    // it holds.
    EXPECT_TRUE(IsFolder(text));
    ReadOnlyFile opened;
    ASSERT_TRUE(opened.Open(LocalPath{text, Text(1, kPathSeparator) + "a.txt", NameEncoding::Bytes}));
    EXPECT_EQ(opened.Read(100), c.name);
  }
#ifndef _WIN32
  // Bytes that are no UTF-8 (a Latin-1 name) have no text.
  EXPECT_EQ(GbkFolderName(tree.Root() + "/caf\xE9"), "");
#endif
}

TEST(ExecutableFolderTest, HoldsTheRunningProgram) {
  const Text folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  // The folder is given without a trailing separator, so appending a separator and a name joins
  // cleanly.
  EXPECT_NE(folder.back(), kPathSeparator);
#ifdef _WIN32
  const char* program = "test_http.exe";
#else
  const char* program = "test_http";
#endif
  // The test program is looked for by this name in the folder, which ties the folder to the
  // running binary.
  EXPECT_EQ(LookUp(LocalPath{folder, Text(1, kPathSeparator) + program, NameEncoding::Bytes}), EntryKind::File);
}

}  // namespace
}  // namespace lumivo
