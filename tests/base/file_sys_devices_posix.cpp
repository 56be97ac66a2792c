// The file layer on Linux: FIFOs and devices under the web root are never served and
// never hold a worker, and symbolic links are followed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "base/file_sys.h"
#include "http/resolve_target.h"
#include "support/temp_tree_fixture.h"

namespace lumivo {
namespace {

// How long the opening thread may run before the open counts as blocked; the test expects a
// refusal well within it.
constexpr auto kOpenBound = std::chrono::seconds(5);

// The relative name goes after a leading "/", with byte encoding, below the temporary tree's root.
LocalPath PathIn(const TempTree& tree, const std::string& relative) {
  return LocalPath{tree.Root(), "/" + relative, NameEncoding::Bytes};
}

// A FIFO is classed as Other, and a request for it resolves to NotFound rather than to a file.
TEST(SpecialFilesTest, FifoIsNeitherServedNorWaitedOn) {
  TempTree tree;
  const std::string fifo = tree.RootOf("pipe.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(LookUp(PathIn(tree, "pipe.txt")), EntryKind::Other);
  EXPECT_EQ(ResolveTarget(ParseRequest("GET /pipe.txt HTTP/1.1\r\n\r\n"), tree.Root()).kind, TargetKind::NotFound);

  // Opening it directly must come back at once, refused, even with no writer present.
  std::packaged_task<bool()> open([&tree] {
    ReadOnlyFile file;
    return file.Open(PathIn(tree, "pipe.txt"));
  });
  std::future<bool> opened = open.get_future();
  std::thread opener(std::move(open));
  // wait_for bounds the wait; without it, a blocking open would hang the whole test run.
  if (opened.wait_for(kOpenBound) != std::future_status::ready) {
    // A writer releases the blocked open, so the test can end and report.
    int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    opener.join();
    if (writer >= 0) close(writer);
    FAIL() << "opening a FIFO blocked";
  }
  opener.join();
  EXPECT_FALSE(opened.get());
}

TEST(SpecialFilesTest, DeviceBehindALinkIsNotServed) {
  TempTree tree;
  // The link names a character device outside the tree. LookUp follows it and classes it as Other,
  // and a direct Open refuses it too.
  std::filesystem::create_symlink("/dev/zero", tree.PathOf("zero.bin"));
  EXPECT_EQ(LookUp(PathIn(tree, "zero.bin")), EntryKind::Other);
  EXPECT_EQ(ResolveTarget(ParseRequest("GET /zero.bin HTTP/1.1\r\n\r\n"), tree.Root()).kind, TargetKind::NotFound);
  ReadOnlyFile file;
  EXPECT_FALSE(file.Open(PathIn(tree, "zero.bin")));
}

TEST(SymbolicLinkTest, LinksInsideTheRootAreFollowed) {
  TempTree tree;
  tree.Write("site/a.txt", "a");
  tree.Write("shared/b.css", "b");
  std::filesystem::create_symlink("a.txt", tree.PathOf("site/link.txt"));
  // A folder link leads out of site into a sibling folder of the tree. Requests through it still
  // resolve, and the file gets the text/css type.
  std::filesystem::create_directory_symlink("../shared", tree.PathOf("site/shared"));
  const Text root = tree.RootOf("site");

  const ResolvedTarget file = ResolveTarget(ParseRequest("GET /link.txt HTTP/1.1\r\n\r\n"), root);
  ASSERT_EQ(file.kind, TargetKind::File);
  ReadOnlyFile opened;
  ASSERT_TRUE(opened.Open(file.path));
  EXPECT_EQ(opened.Read(10), "a");

  const ResolvedTarget nested = ResolveTarget(ParseRequest("GET /shared/b.css HTTP/1.1\r\n\r\n"), root);
  ASSERT_EQ(nested.kind, TargetKind::File);
  EXPECT_EQ(nested.contentType, "text/css");
  // Naming the linked folder without a trailing slash gives a Redirect.
  EXPECT_EQ(ResolveTarget(ParseRequest("GET /shared HTTP/1.1\r\n\r\n"), root).kind, TargetKind::Redirect);
}

TEST(SymbolicLinkTest, DanglingLinkIsNotFound) {
  TempTree tree;
  // The link is made even though its target does not exist, and ResolveTarget answers NotFound for
  // it.
  std::filesystem::create_symlink("missing.txt", tree.PathOf("dangling.txt"));
  EXPECT_EQ(ResolveTarget(ParseRequest("GET /dangling.txt HTTP/1.1\r\n\r\n"), tree.Root()).kind, TargetKind::NotFound);
}

}  // namespace
}  // namespace lumivo
