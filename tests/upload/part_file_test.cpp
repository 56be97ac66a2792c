// Part files on a real folder: hidden until whole, never replacing a file, resumed
// at their size, gone when given up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

#include "base/file_sys.h"
#include "upload/part_file.h"
#include "upload/upload_name.h"
#include "support/temp_tree_fixture.h"

namespace lumivo {
namespace {

std::string Content(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> Names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class PartFileTest : public ::testing::Test {
 protected:
  LocalPath Folder() const { return LocalPath{tree_.Root(), ""}; }
  TempTree tree_;
};

TEST_F(PartFileTest, IsHiddenUntilMadeFinalAndNeverReplaces) {
  tree_.Write("a.txt", "old");
  PartFile part;
  ASSERT_TRUE(part.Create(Folder()));
  EXPECT_TRUE(IsPartFileName(part.Name()));
  ASSERT_EQ(part.Write("new bytes", 9), WriteResult::Written);
  EXPECT_EQ(part.Size(), 9);
  // On disk, but no listing shows it and no target reaches it.
  EXPECT_TRUE(Names(tree_.Path()).count(part.Name()));
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ListFolder(Folder(), entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "a.txt");
  Text saved;
  ASSERT_EQ(part.MakeFinal("a.txt", saved), WriteResult::Written);
  EXPECT_EQ(saved, "a (1).txt");
  EXPECT_EQ(Content(tree_.PathOf("a.txt")), "old");
  EXPECT_EQ(Content(tree_.PathOf("a (1).txt")), "new bytes");
  EXPECT_EQ(Names(tree_.Path()), (std::set<std::string>{"a.txt", "a (1).txt"}));
  ASSERT_TRUE(ListFolder(Folder(), entries));
  EXPECT_EQ(entries.size(), 2u);  // the saved file is an ordinary, listed one
}

TEST_F(PartFileTest, GivenUpLeavesNothing) {
  {
    PartFile part;
    ASSERT_TRUE(part.Create(Folder()));
    ASSERT_EQ(part.Write("abc", 3), WriteResult::Written);
  }
  EXPECT_TRUE(Names(tree_.Path()).empty());
  PartFile removed;
  ASSERT_TRUE(removed.Create(Folder()));
  removed.Remove();
  EXPECT_TRUE(Names(tree_.Path()).empty());
  tree_.Write("keep.txt", "x");
  EXPECT_FALSE(RemovePartFile(Folder(), "keep.txt"));  // only part files are ever removed
  EXPECT_TRUE(Names(tree_.Path()).count("keep.txt"));
}

TEST_F(PartFileTest, KeptPartResumesAtItsSize) {
  Text name;
  {
    PartFile part;
    ASSERT_TRUE(part.Create(Folder()));
    ASSERT_EQ(part.Write("first ", 6), WriteResult::Written);
    name = part.Name();
    part.Keep();
  }
  ASSERT_TRUE(Names(tree_.Path()).count(name));
  PartFile resumed;
  ASSERT_TRUE(resumed.Reopen(Folder(), name));
  EXPECT_EQ(resumed.Size(), 6);
  ASSERT_EQ(resumed.Write("second", 6), WriteResult::Written);
  Text saved;
  ASSERT_EQ(resumed.MakeFinal("r.bin", saved), WriteResult::Written);
  EXPECT_EQ(Content(tree_.PathOf("r.bin")), "first second");
  PartFile none;
  EXPECT_FALSE(none.Reopen(Folder(), name));
  EXPECT_FALSE(none.Reopen(Folder(), "r.bin"));  // a saved file is never reopened as a part
  tree_.Write(name, "x");
  EXPECT_TRUE(RemovePartFile(Folder(), name));
}

TEST_F(PartFileTest, SameNameAtOnceKeepsEveryFile) {
  constexpr int kUploads = 8;
  std::vector<std::thread> threads;
  std::vector<Text> saved(kUploads);
  for (int i = 0; i < kUploads; ++i) {
    threads.emplace_back([&, i] {
      PartFile part;
      if (!part.Create(Folder())) return;
      const Text content = "upload " + std::to_string(i);
      if (part.Write(content.data(), content.size()) != WriteResult::Written) return;
      part.MakeFinal("same.jpg", saved[i]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> contents;
  for (int i = 0; i < kUploads; ++i) {
    ASSERT_FALSE(saved[i].empty()) << i;
    EXPECT_EQ(Content(tree_.PathOf(saved[i])), "upload " + std::to_string(i));
  }
  EXPECT_EQ(Names(tree_.Path()).size(), static_cast<std::size_t>(kUploads));
  EXPECT_TRUE(Names(tree_.Path()).count("same.jpg"));
  EXPECT_TRUE(Names(tree_.Path()).count("same (7).jpg"));
}

TEST_F(PartFileTest, SizesBeyondFourGibibytes) {
  constexpr std::uintmax_t kLarge = (std::uintmax_t{5} << 30) + 3;
  Text name;
  {
    PartFile part;
    ASSERT_TRUE(part.Create(Folder()));
    name = part.Name();
    part.Keep();
  }
  // Sparse: the test takes no disk space for it.
  std::error_code error;
  std::filesystem::resize_file(tree_.PathOf(name), kLarge, error);
  if (error) GTEST_SKIP() << "no sparse file of 5 GiB here: " << error.message();
  PartFile resumed;
  ASSERT_TRUE(resumed.Reopen(Folder(), name));
  EXPECT_EQ(static_cast<std::uintmax_t>(resumed.Size()), kLarge);
  ASSERT_EQ(resumed.Write("end", 3), WriteResult::Written);
  Text saved;
  ASSERT_EQ(resumed.MakeFinal("big.bin", saved), WriteResult::Written);
  EXPECT_EQ(std::filesystem::file_size(tree_.PathOf("big.bin")), kLarge + 3);
}

TEST_F(PartFileTest, FreeSpaceAndItsMargin) {
  const std::optional<DiskSpace> space = SpaceOf(Folder());
  ASSERT_TRUE(space);
  EXPECT_GT(space->total, 0);
  EXPECT_LE(space->free, space->total);
  EXPECT_TRUE(LeavesMargin(Folder(), 0));
  // What would leave less than the margin is refused, however free the disk is.
  EXPECT_FALSE(LeavesMargin(Folder(), space->free));
  EXPECT_FALSE(LeavesMargin(Folder(), space->total + 1));
}

}  // namespace
}  // namespace lumivo
