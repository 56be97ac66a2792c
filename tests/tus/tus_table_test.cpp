// The table of open resumable uploads: lookups by ID and folder, one writer at a
// time, the idle limit, the bound on open uploads and the removal of every part.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "upload/tus_table.h"

namespace lumivo {
namespace {

// Stands for a part file: counts how many are still on "disk".
struct CountedPart {
  explicit CountedPart(std::atomic<int>& alive) : alive_(alive) { ++alive_; }
  ~CountedPart() { --alive_; }
  std::atomic<int>& alive_;
};

using Table = TusTable<CountedPart>;

Table::Upload UploadIn(const Text& folder, std::atomic<int>& alive, std::int64_t length = 100) {
  Table::Upload upload;
  upload.folder = folder;
  upload.name = "a.bin";
  upload.length = length;
  upload.part = std::make_unique<CountedPart>(alive);
  return upload;
}

TEST(TusTableTest, AnUploadAnswersByItsIdUnderItsFolderOnly) {
  std::atomic<int> alive{0};
  Table table;
  Text id;
  ASSERT_EQ(table.Add(UploadIn("/photos/", alive), id), Table::Added::Yes);
  std::int64_t length = -1, offset = -1;
  EXPECT_EQ(table.Peek(id, "/photos/", length, offset), Table::Found::Yes);
  EXPECT_EQ(length, 100);
  EXPECT_EQ(offset, 0);
  Text upper = id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Text wrongIds[] = {upper, id.substr(0, 31), id + "0", "", Text(32, '0')};
  for (const Text& wrong : wrongIds) EXPECT_EQ(table.Peek(wrong, "/photos/", length, offset), Table::Found::Unknown);
  EXPECT_EQ(table.Peek(id, "/", length, offset), Table::Found::Unknown);
  EXPECT_EQ(table.Peek(id, "/photos/x/", length, offset), Table::Found::Unknown);
}

TEST(TusTableTest, OneWriterAtATimeAndOffsetsSeenAtOnce) {
  std::atomic<int> alive{0};
  Table table;
  Text id;
  ASSERT_EQ(table.Add(UploadIn("/", alive), id), Table::Added::Yes);
  Table::Found found;
  {
    Table::Lease lease = table.Take(id, "/", found);
    ASSERT_TRUE(lease);
    lease.SetOffset(40);
    std::int64_t length = 0, offset = 0;
    EXPECT_EQ(table.Peek(id, "/", length, offset), Table::Found::Yes);
    EXPECT_EQ(offset, 40);
    // A second writer that cannot make the first one leave is refused, never let in.
    Table::Lease second = table.Take(id, "/", found);
    EXPECT_FALSE(second);
    EXPECT_EQ(found, Table::Found::Busy);
  }
  Table::Lease again = table.Take(id, "/", found);
  EXPECT_TRUE(again);
  EXPECT_EQ(again->offset, 40);
}

TEST(TusTableTest, ANewWriterEndsTheOneItDisplaces) {
  std::atomic<int> alive{0};
  Table table;
  Text id;
  ASSERT_EQ(table.Add(UploadIn("/", alive), id), Table::Added::Yes);
  Table::Found found;
  std::atomic<bool> interrupted{false};
  std::thread oldWriter;
  {
    Table::Lease lease = table.Take(id, "/", found);
    ASSERT_TRUE(lease);
    // The old writer leaves once told to, as a worker does when its connection is shut down.
    lease.SetInterrupt([&] { interrupted = true; });
    oldWriter = std::thread([&, held = std::move(lease)]() mutable {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!interrupted && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      held = Table::Lease();
    });
  }
  Table::Lease lease = table.Take(id, "/", found);
  EXPECT_TRUE(lease);
  EXPECT_EQ(found, Table::Found::Yes);
  EXPECT_TRUE(interrupted);
  oldWriter.join();
}

TEST(TusTableTest, EndingRemovesThePartAndTheId) {
  std::atomic<int> alive{0};
  Table table;
  Text finished, terminated;
  ASSERT_EQ(table.Add(UploadIn("/", alive), finished), Table::Added::Yes);
  ASSERT_EQ(table.Add(UploadIn("/", alive), terminated), Table::Added::Yes);
  EXPECT_EQ(alive, 2);
  Table::Found found;
  {
    Table::Lease lease = table.Take(finished, "/", found);
    lease.End();
    EXPECT_EQ(alive, 2);  // the writer still holds its part
  }
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(table.Terminate(terminated, "/a/"), Table::Found::Unknown);
  EXPECT_EQ(table.Terminate(terminated, "/"), Table::Found::Yes);
  EXPECT_EQ(alive, 0);
  std::int64_t length, offset;
  EXPECT_EQ(table.Peek(finished, "/", length, offset), Table::Found::Unknown);
  EXPECT_EQ(table.Peek(terminated, "/", length, offset), Table::Found::Unknown);
  EXPECT_EQ(table.Count(), 0);
}

TEST(TusTableTest, AFinishedUploadAnswersUntilANewOneNeedsItsPlace) {
  std::atomic<int> alive{0};
  Table table(2);
  Text done, open, next;
  ASSERT_EQ(table.Add(UploadIn("/", alive), done), Table::Added::Yes);
  ASSERT_EQ(table.Add(UploadIn("/", alive), open), Table::Added::Yes);
  Table::Found found;
  {
    Table::Lease lease = table.Take(done, "/", found);
    ASSERT_TRUE(lease);
    lease.Finish("a (1).jpg");
    EXPECT_EQ(alive, 1);  // the part goes with the finish
  }
  std::int64_t length = -1, offset = -1;
  Text saved;
  EXPECT_EQ(table.Peek(done, "/", length, offset, &saved), Table::Found::Yes);
  EXPECT_EQ(offset, length);
  EXPECT_EQ(saved, "a (1).jpg");
  EXPECT_EQ(table.Peek(open, "/", length, offset, &saved), Table::Found::Yes);
  EXPECT_EQ(saved, "");
  EXPECT_EQ(table.Count(), 1);
  // The table is full; the finished upload gives its place, an open one never does.
  ASSERT_EQ(table.Add(UploadIn("/", alive), next), Table::Added::Yes);
  EXPECT_EQ(table.Peek(done, "/", length, offset), Table::Found::Unknown);
  EXPECT_EQ(table.Add(UploadIn("/", alive), next), Table::Added::Full);
  EXPECT_EQ(alive, 2);
}

TEST(TusTableTest, IdleUploadsExpireButOneBeingWrittenDoesNot) {
  std::atomic<int> alive{0};
  Table table;
  table.SetIdleLimit(std::chrono::milliseconds(50));
  Text idle, written;
  ASSERT_EQ(table.Add(UploadIn("/", alive), idle), Table::Added::Yes);
  ASSERT_EQ(table.Add(UploadIn("/", alive), written), Table::Added::Yes);
  Table::Found found;
  Table::Lease lease = table.Take(written, "/", found);
  ASSERT_TRUE(lease);
  // Nothing asks the table: the idle one goes by itself.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (alive != 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(alive, 1);
  std::int64_t length, offset;
  EXPECT_EQ(table.Peek(idle, "/", length, offset), Table::Found::Unknown);
  EXPECT_EQ(table.Peek(written, "/", length, offset), Table::Found::Yes);
}

TEST(TusTableTest, BoundedInNumberAndClearedWhole) {
  std::atomic<int> alive{0};
  Table table(3);
  Text id;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(table.Add(UploadIn("/", alive), id), Table::Added::Yes);
  EXPECT_EQ(table.Add(UploadIn("/", alive), id), Table::Added::Full);
  EXPECT_EQ(alive, 3);  // the refused upload's part went at once
  Table::Found found;
  Table::Lease lease = table.Take(id, "/", found);
  ASSERT_TRUE(lease);
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(alive, 1);  // the one being written goes with its writer
  lease = Table::Lease();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(table.Add(UploadIn("/", alive), id), Table::Added::Yes);
}

}  // namespace
}  // namespace lumivo
