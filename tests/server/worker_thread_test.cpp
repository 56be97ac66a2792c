// Worker threads: nothing runs before Resume, a body runs once, a thread let go
// before it ran never runs it, a body held again runs again only when resumed,
// and no thread outlives its work.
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
  EXPECT_TRUE(terminated->LetGo());  // it was held
  EXPECT_FALSE(terminated->LetGo());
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

TEST(WorkerThread, BodyHeldAgainRunsAgainOnlyWhenResumed) {
  // The body holds its thread again on every run but the last wanted one.
  constexpr int kRunsWanted = 3;
  std::atomic<int> runs{0};
  std::atomic<int> slotSeen{0};
  std::atomic<bool> heldAgain{false};
  std::unique_ptr<WorkerThread> thread;
  std::atomic<WorkerThread*> self{nullptr};
  thread = WorkerThread::Create(7, [&](int slot) {
    slotSeen = slot;
    if (runs.load() + 1 < kRunsWanted) heldAgain = self.load()->HoldAgain();
    ++runs;
  }, false);
  ASSERT_NE(thread, nullptr);
  self = thread.get();
  // Only the thread itself may hold itself again.
  EXPECT_FALSE(thread->HoldAgain());
  for (int run = 1; run <= kRunsWanted; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(thread->Resume());
    ASSERT_TRUE(Eventually([&] { return runs.load() == run; }));
    EXPECT_EQ(slotSeen.load(), 7);
    const bool again = run < kRunsWanted;
    EXPECT_EQ(heldAgain.load(), again);
    heldAgain = false;
    // Held again it looks like a thread that never ran, and runs nothing by itself.
    EXPECT_EQ(thread->Started(), !again);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(runs.load(), run);
  }
  // The last run did not hold it again: it has ended and cannot be resumed.
  EXPECT_FALSE(thread->Resume());
}

TEST(WorkerThread, LetGoLeavesARunningThreadToFinishItsBody) {
  std::atomic<bool> release{false};
  std::atomic<int> finished{0};
  auto thread = WorkerThread::Create(1, [&](int) {
    while (!release.load()) std::this_thread::sleep_for(1ms);
    ++finished;
  }, true);
  ASSERT_NE(thread, nullptr);
  // Nothing is killed: the body is not cut short, and ends when it is done.
  EXPECT_FALSE(thread->LetGo());
  EXPECT_TRUE(thread->Started());
  release = true;
  EXPECT_TRUE(Eventually([&] { return finished.load() == 1; }));
}

TEST(WorkerThread, ThreadHeldAgainAndLetGoEndsWithoutRunning) {
  const int threadsBefore = SettledThreadCount();
  std::atomic<int> runs{0};
  std::atomic<WorkerThread*> self{nullptr};
  {
    auto thread = WorkerThread::Create(1, [&](int) {
      self.load()->HoldAgain();
      ++runs;
    }, false);
    ASSERT_NE(thread, nullptr);
    self = thread.get();
    ASSERT_TRUE(thread->Resume());
    ASSERT_TRUE(Eventually([&] { return runs.load() == 1 && !self.load()->Started(); }));
    EXPECT_TRUE(thread->LetGo());  // held again, so it was let go
    EXPECT_FALSE(thread->Resume());
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(runs.load(), 1);
  EXPECT_TRUE(Eventually([&] { return CountThreads() <= threadsBefore; }))
      << CountThreads() << " threads, " << threadsBefore << " before";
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
