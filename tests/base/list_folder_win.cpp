// A listing on Windows leaves out what Explorer hides: entries marked hidden or system.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "base/file_sys.h"
#include "support/temp_tree_fixture.h"

namespace lumivo {
namespace {

TEST(ListFolderAttributesTest, HiddenAndSystemEntriesAreLeftOut) {
  TempTree tree;
  tree.Write("site/shown.txt", "x");
  tree.Write("site/hidden.txt", "x");
  tree.Write("site/system.txt", "x");
  tree.MakeFolder("site/hiddenfolder");
  ASSERT_TRUE(SetFileAttributesW(tree.PathOf("site/hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW(tree.PathOf("site/system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(SetFileAttributesW(tree.PathOf("site/hiddenfolder").c_str(),
                                 FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ListFolder(LocalPath{tree.RootOf("site"), ""}, entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "shown.txt");
  // The temporary tree removes its files; attributes that forbid nothing are no bother.
  SetFileAttributesW(tree.PathOf("site/system.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace lumivo
