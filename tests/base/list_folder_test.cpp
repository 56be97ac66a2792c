// The file layer's reading of a folder for a listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/file_sys.h"
#include "support/temp_tree_fixture.h"

namespace lumivo {
namespace {

// A linear search by exact name. The pointer it returns stays valid only until entries is
// refilled, and it is null when no entry has that name.
const FolderEntry* Find(const std::vector<FolderEntry>& entries, const Text& name) {
  const auto found = std::find_if(entries.begin(), entries.end(), [&](const FolderEntry& e) { return e.name == name; });
  return found == entries.end() ? nullptr : &*found;
}

// Sorting the names makes the comparisons independent of the order in which ListFolder returns
// them.
std::vector<Text> Names(const std::vector<FolderEntry>& entries) {
  std::vector<Text> names;
  for (const FolderEntry& entry : entries) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

// .hidden and .git are left out because names that begin with a dot are not listed. inner.txt is
// absent because only one level is read.
TEST(ListFolderTest, GivesFilesAndFoldersWithSizesAndTimes) {
  TempTree tree;
  tree.Write("site/a.txt", "hello");
  tree.Write("site/empty.bin", "");
  tree.Write("site/\xE4\xB8\xAD\xE6\x96\x87 Bj\xC3\xB6rn.txt", "12");
  tree.Write("site/sub/inner.txt", "x");
  tree.Write("site/.hidden", "x");
  tree.MakeFolder("site/.git");
  const auto now = std::chrono::system_clock::now();
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ListFolder(LocalPath{tree.RootOf("site"), ""}, entries));
  EXPECT_EQ(Names(entries), (std::vector<Text>{"a.txt", "empty.bin", "sub", "\xE4\xB8\xAD\xE6\x96\x87 Bj\xC3\xB6rn.txt"}));
  const FolderEntry* a = Find(entries, "a.txt");
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->isFolder);
  EXPECT_EQ(a->size, 5);
  const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  EXPECT_LE(std::abs(a->modified - seconds), 120);
  const FolderEntry* sub = Find(entries, "sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->isFolder);
  // A size of 2 for the non-ASCII name shows the name reaches the file layer intact.
  EXPECT_EQ(Find(entries, "\xE4\xB8\xAD\xE6\x96\x87 Bj\xC3\xB6rn.txt")->size, 2);

  // The same folder named with its trailing separator, and a sub-folder by the rest.
  ASSERT_TRUE(ListFolder(LocalPath{tree.RootOf("site"), Text(1, kPathSeparator)}, entries));
  // Four entries, not eight: each call replaces what entries held rather than appending to it.
  EXPECT_EQ(entries.size(), 4u);
  ASSERT_TRUE(ListFolder(LocalPath{tree.RootOf("site"), Text(1, kPathSeparator) + "sub"}, entries));
  EXPECT_EQ(Names(entries), (std::vector<Text>{"inner.txt"}));
}

TEST(ListFolderTest, WhatIsNoFolderCannotBeListed) {
  TempTree tree;
  tree.Write("a.txt", "x");
  std::vector<FolderEntry> entries{FolderEntry{"stale"}};
  EXPECT_FALSE(ListFolder(LocalPath{tree.Root(), Text(1, kPathSeparator) + "missing"}, entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(ListFolder(LocalPath{tree.Root(), Text(1, kPathSeparator) + "a.txt"}, entries));
  // An empty root names no folder, so the listing fails.
  EXPECT_FALSE(ListFolder(LocalPath{"", ""}, entries));
}

TEST(ListFolderTest, LeavesTheRunningProgramOut) {
  const Text folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ListFolder(LocalPath{folder, ""}, entries));
  // The listing must not be empty, so the name check below runs on a folder that does hold
  // entries.
  EXPECT_FALSE(entries.empty());  // the build's other files are there
#ifdef _WIN32
  // The folder holding the test program lists its other files but leaves out the program's own
  // file.
  EXPECT_EQ(Find(entries, "test_base.exe"), nullptr);
#else
  EXPECT_EQ(Find(entries, "test_base"), nullptr);
#endif
}

}  // namespace
}  // namespace lumivo
