// Worker threads: nothing runs before Resume, a body runs once, a thread let go
// before it ran never runs it, and no thread outlives its work.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "server/census.h"
#include "server/server_fixture.h"
#include "server/worker_thread.h"

namespace lumivo {
namespace {

constexpr int kThreads = 8;

struct Runs {
  std::array<std::atomic<int>, kThreads + 1> bySlot{};
  std::atomic<int> slotSeen{0};
};

WorkerThread::Body Counting(Runs& runs) {
  return [&runs](int slot) {
    runs.slotSeen = slot;
    ++runs.bySlot[slot];
  };
}

TEST(WorkerThread, SuspendedThreadsRunNothingUntilResumed) {
  Runs runs;
  std::vector<std::unique_ptr<WorkerThread>> threads(kThreads + 1);
  for (int n = 1; n <= kThreads; ++n) {
    threads[n] = WorkerThread::Create(n, Counting(runs), false);
    ASSERT_NE(threads[n], nullptr);
    EXPECT_FALSE(threads[n]->Started());
  }
  std::this_thread::sleep_for(200ms);
  for (int n = 1; n <= kThreads; ++n) EXPECT_EQ(runs.bySlot[n].load(), 0) << "slot " << n;

  EXPECT_TRUE(threads[3]->Resume());
  EXPECT_TRUE(threads[3]->Started());
  ASSERT_TRUE(Eventually([&] { return runs.bySlot[3].load() == 1; }));
  // Resuming one that ran or ended does nothing.
  EXPECT_FALSE(threads[3]->Resume());
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(runs.bySlot[3].load(), 1);
  for (int n = 1; n <= kThreads; ++n) {
    if (n != 3) {
      EXPECT_EQ(runs.bySlot[n].load(), 0) << "slot " << n;
    }
  }
}

TEST(WorkerThread, RunningCreationRunsAtOnceWithItsSlot) {
  Runs runs;
  auto thread = WorkerThread::Create(5, Counting(runs), true);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(thread->Started());
  ASSERT_TRUE(Eventually([&] { return runs.bySlot[5].load() == 1; }));
  EXPECT_EQ(runs.slotSeen.load(), 5);
  EXPECT_FALSE(thread->Resume());
}

TEST(WorkerThread, ThreadLetGoBeforeItRanNeverRuns) {
  Runs runs;
  auto terminated = WorkerThread::Create(1, Counting(runs), false);
  auto dropped = WorkerThread::Create(2, Counting(runs), false);
  ASSERT_NE(terminated, nullptr);
  ASSERT_NE(dropped, nullptr);
  EXPECT_FALSE(terminated->Terminate());  // nothing running was killed
  EXPECT_FALSE(terminated->Resume());
  EXPECT_FALSE(terminated->Started());
  dropped.reset();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(runs.bySlot[1].load(), 0);
  EXPECT_EQ(runs.bySlot[2].load(), 0);
}

TEST(WorkerThread, ObjectMayGoWhileItsThreadRuns) {
  std::atomic<bool> open{false};
  std::atomic<bool> finished{false};
  auto thread = WorkerThread::Create(1, [&](int) {
    while (!open) std::this_thread::sleep_for(1ms);
    finished = true;
  }, false);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(thread->Resume());
  thread.reset();
  open = true;
  EXPECT_TRUE(Eventually([&] { return finished.load(); }));
}

TEST(WorkerThread, EndedAndLetGoThreadsLeaveNothingBehind) {
  constexpr int kMany = 40;
  const int threadsBefore = SettledThreadCount();
  const int handlesBefore = CountOpenHandles();
  {
    Runs runs;
    std::vector<std::unique_ptr<WorkerThread>> threads;
    for (int n = 0; n < kMany; ++n) {
      threads.push_back(WorkerThread::Create(1, Counting(runs), false));
      ASSERT_NE(threads.back(), nullptr);
    }
    for (int n = 0; n < kMany; n += 2) threads[n]->Resume();
    ASSERT_TRUE(Eventually([&] { return runs.bySlot[1].load() == kMany / 2; }));
    EXPECT_GE(CountThreads(), threadsBefore + kMany / 2);
  }
  EXPECT_TRUE(Eventually([&] { return CountThreads() <= threadsBefore; }))
      << CountThreads() << " threads, " << threadsBefore << " before";
  EXPECT_TRUE(Eventually([&] { return CountOpenHandles() <= handlesBefore; }))
      << CountOpenHandles() << " handles, " << handlesBefore << " before";
}

}  // namespace
}  // namespace lumivo
