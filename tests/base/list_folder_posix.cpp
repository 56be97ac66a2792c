// A listing on Linux: links count as what they lead to, as serving follows them, and
// only files and folders are listed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/file_sys.h"
#include "support/temp_tree_fixture.h"

namespace lumivo {
namespace {

// Builds a site folder with one plain file, seven more entries made by links or mkfifo, and
// expects only four names back. The links to a.txt, to outside/far.txt and to outside/shelf are
// kept as what they lead to. The link to missing.txt leads nowhere, the link to /dev/zero leads to
// a device, and a pipe is no file or folder, so all three are left out, as is the link to the
// running program.
TEST(ListFolderLinksTest, ListsWhatServingWouldGive) {
  TempTree tree;
  tree.Write("site/a.txt", "abc");
  tree.Write("outside/far.txt", "12345");
  tree.MakeFolder("outside/shelf");
  namespace fs = std::filesystem;
  fs::create_symlink("a.txt", tree.PathOf("site/near.txt"));
  fs::create_symlink("../outside/far.txt", tree.PathOf("site/far.txt"));
  fs::create_directory_symlink("../outside/shelf", tree.PathOf("site/shelf"));
  fs::create_symlink("missing.txt", tree.PathOf("site/dangling.txt"));
  fs::create_symlink("/dev/zero", tree.PathOf("site/zero.bin"));
  // read_symlink on /proc/self/exe gives the running test program's absolute path, so this link
  // leads to that file from any folder.
  fs::create_symlink(fs::read_symlink("/proc/self/exe"), tree.PathOf("site/program"));
  ASSERT_EQ(mkfifo(tree.PathOf("site/pipe").c_str(), 0600), 0);

  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ListFolder(LocalPath{tree.RootOf("site"), ""}, entries));
  // The test does not rely on the order ListFolder gives, so it sorts by name before indexing.
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "a.txt");
  EXPECT_EQ(entries[1].name, "far.txt");
  EXPECT_EQ(entries[1].size, 5);  // the size of what it leads to
  EXPECT_EQ(entries[2].name, "near.txt");
  EXPECT_EQ(entries[3].name, "shelf");
  // shelf is itself a link, yet it is reported as a folder because its target is one.
  EXPECT_TRUE(entries[3].isFolder);
}

TEST(ListFolderLinksTest, AFolderThatCannotBeReadIsNotListed) {
  // The root user is not stopped by permission bits, so the listing would succeed and the check
  // would mean nothing.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  TempTree tree;
  tree.Write("locked/a.txt", "x");
  std::filesystem::permissions(tree.PathOf("locked"), std::filesystem::perms::none);
  std::vector<FolderEntry> entries;
  EXPECT_FALSE(ListFolder(LocalPath{tree.RootOf("locked"), ""}, entries));
  // This runs even when the EXPECT above fails, since EXPECT does not return, so TempTree can
  // still remove locked/a.txt afterwards.
  std::filesystem::permissions(tree.PathOf("locked"), std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace lumivo
