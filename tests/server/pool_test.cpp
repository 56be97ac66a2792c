// The slot pool: slots are handed out once each and taken again when released, the
// waiting passes between slots 1 and 2,
// a full pool's waiter answers busy at once itself, without a thread per client, a thread that
// cannot be made leaves the server waiting all the same, terminate-all ends the pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "server/census.h"
#include "server/server_fixture.h"

namespace lumivo {
namespace {

// Every acquire gets a slot no one holds, until none is left; a released slot is
// taken again, and only released ones are; a free slot always holds a thread that
// never ran.
TEST_F(ServerTest, AcquiredSlotsAreDistinctUntilNoneIsLeftAndReleasedOnesAreTakenAgain) {
  Build();
  ASSERT_EQ(server_->PoolSize(), kSlotCount);
  std::set<int> held;
  for (int i = 0; i < kSlotCount; ++i) {
    const int slot = server_->SlotControl(SlotOperation::Acquire, 0);
    ASSERT_TRUE(slot >= 1 && slot <= kSlotCount) << "acquire " << i << " got " << slot;
    ASSERT_TRUE(held.insert(slot).second) << "slot " << slot << " handed out twice";
    ASSERT_TRUE(server_->IsSlotBusy(slot));
  }
  // A full pool has nothing to give: 0, which is not the "ending" answer.
  EXPECT_EQ(server_->SlotControl(SlotOperation::Acquire, 0), 0);

  const std::set<int> released = {1, kSlotsKeepingThreads + 1, kSlotCount / 2, kSlotCount};
  for (int slot : released) {
    server_->SlotControl(SlotOperation::Release, slot);
    EXPECT_FALSE(server_->IsSlotBusy(slot)) << slot;
  }
  std::set<int> again;
  for (std::size_t i = 0; i < released.size(); ++i) again.insert(server_->SlotControl(SlotOperation::Acquire, 0));
  EXPECT_EQ(again, released);
  EXPECT_EQ(server_->SlotControl(SlotOperation::Acquire, 0), 0);

  // Releasing a slot that is not in the pool changes nothing.
  for (int outside : {0, -1, kSlotCount + 1}) server_->SlotControl(SlotOperation::Release, outside);
  EXPECT_EQ(server_->SlotControl(SlotOperation::Acquire, 0), 0);

  for (int n = 1; n <= kSlotCount; ++n) server_->SlotControl(SlotOperation::Release, n);
  for (int n = 1; n <= kSlotCount; ++n) {
    ASSERT_FALSE(server_->IsSlotBusy(n)) << "slot " << n;
    ASSERT_NE(server_->SlotThread(n), nullptr) << "slot " << n;
    ASSERT_FALSE(server_->SlotThreadStarted(n)) << "slot " << n;
  }
}

TEST_F(ServerTest, OneConnectionAtATimeIsServedBySlotsOneAndTwoAlone) {
  Build(ServeMode::Echo);
  const std::uint16_t port = FreePort();
  ASSERT_TRUE(StartOn(port));
  EXPECT_TRUE(server_->IsSlotBusy(1));
  EXPECT_TRUE(server_->SlotThreadStarted(1));
  // The workers that finish take their slots again: no thread is made per connection.
  const WorkerThread* slotThreads[] = {server_->SlotThread(1), server_->SlotThread(2)};

  std::vector<Text> expectedLog;
  for (int i = 0; i < 6; ++i) {
    auto client = ConnectClient(port);
    ASSERT_NE(client, nullptr);
    Text address;
    std::uint16_t clientPort = 0;
    ASSERT_TRUE(client->BoundAddress(address, clientPort));
    const Bytes request = "request " + std::to_string(i);
    ASSERT_TRUE(client->Send(request));
    bool closed = false;
    EXPECT_EQ(ReceiveUntilClosed(*client, 10, &closed), request);
    EXPECT_TRUE(closed);
    expectedLog.push_back(std::string(kClientFromText) + "127.0.0.1:" + std::to_string(clientPort) + "\r\n");

    // Slot 1 handed the waiting to slot 2 with its first connection. Where workers
    // wait again, both wait between connections; else the slot that served is free
    // again with a held thread and the other waits.
    EXPECT_EQ(server_->ConnectionsInService(), 0);
    EXPECT_EQ(BusySlots(), IdleBusySlots());
    if (kWaitersKept == 1) {
      const int served = i % 2 == 0 ? 1 : 2;
      EXPECT_FALSE(server_->IsSlotBusy(served));
      EXPECT_FALSE(server_->SlotThreadStarted(served));
      EXPECT_TRUE(server_->SlotThreadStarted(3 - served));
    } else {
      EXPECT_TRUE(server_->IsSlotBusy(1) && server_->IsSlotBusy(2));
      EXPECT_TRUE(server_->SlotThreadStarted(1) && server_->SlotThreadStarted(2));
    }
  }
  const std::vector<int> served = ServedSlots();
  ASSERT_EQ(served.size(), 6u);
  EXPECT_EQ(served.front(), 1);
  for (int slot : served) EXPECT_TRUE(slot == 1 || slot == 2) << slot;
  if (kWaitersKept == 1) {
    EXPECT_EQ(served, (std::vector<int>{1, 2, 1, 2, 1, 2}));
  }
  EXPECT_EQ(server_->SlotThread(1), slotThreads[0]);
  EXPECT_EQ(server_->SlotThread(2), slotThreads[1]);
  for (int n = 3; n <= kSlotCount; ++n) ASSERT_FALSE(server_->SlotThreadStarted(n)) << "slot " << n;
  EXPECT_EQ(window_.ClientLog(), expectedLog);
  EXPECT_TRUE(StopAndWait());
}

// The most threads the process may gain while a flood is answered busy: none are
// made for it; the slack is for threads the system starts on its own (Wine's).
constexpr int kFloodThreadSlack = 2;

// Samples the process's thread count every few milliseconds until it goes.
class ThreadPeak {
 public:
  ThreadPeak() : Thread_([this] {
    while (!Done_) {
      const int now = CountThreads();
      if (now > Peak_) Peak_ = now;
      std::this_thread::sleep_for(2ms);
    }
  }) {}
  ~ThreadPeak() { Stop(); }
  int Stop() {
    Done_ = true;
    if (Thread_.joinable()) Thread_.join();
    return Peak_;
  }

 private:
  std::atomic<bool> Done_{false};
  std::atomic<int> Peak_{0};
  std::thread Thread_;
};

TEST_F(ServerTest, FullPoolAnswersBusyAtOnceFromItsWaiterWithoutNewThreads) {
  constexpr int kReadingAtOnce = 64;
  constexpr int kKeepingOpen = kFinishingAtOnce + 16;  // the finisher is full before the last
  RaiseHandleLimit(4 * kSlotCount + 4 * kKeepingOpen);
  Build(ServeMode::Hold);
  const std::uint16_t port = FreePort();
  ASSERT_TRUE(StartOn(port));

  // One at a time, so that each client is in service before the next comes. Each
  // sends a byte: the system hands over a connection whose client is silent only later.
  std::vector<std::unique_ptr<TcpSocket>> clients;
  for (int i = 0; i < kSlotCount - 1; ++i) {
    clients.push_back(ConnectClient(port));
    ASSERT_NE(clients.back(), nullptr) << "client " << i;
    ASSERT_TRUE(clients.back()->Send("x")) << "client " << i;
    ASSERT_TRUE(WaitInService(i + 1)) << "client " << i;
  }
  EXPECT_EQ(BusySlots(), kSlotCount);
  // Each connection in service has a slot of its own.
  const std::vector<int> served = ServedSlots();
  EXPECT_EQ(std::set<int>(served.begin(), served.end()).size(), static_cast<std::size_t>(kSlotCount - 1));
  EXPECT_TRUE(server_->SlotThreadStarted(kSlotCount));
  EXPECT_EQ(server_->SlotSocket(kSlotCount), kNoSocket);
  const WorkerThread* waiter = server_->SlotThread(kSlotCount);
  ThreadPeak peak;
  const int threadsBefore = SettledThreadCount();
  const Bytes busy = RenderFixedResponse(server_->Responses().BusyResponse);
  // Busy answers carry the date, which may turn while the test runs: judged by length.
  auto isBusy = [&](const Bytes& answer) {
    return answer.size() == busy.size() && answer.compare(0, 12, busy, 0, 12) == 0;
  };

  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("busy answer " + std::to_string(round));
    auto extra = ConnectClient(port);
    ASSERT_NE(extra, nullptr);
    // A request already on its way is never read; the answer still arrives whole.
    if (round == 3) {
      ASSERT_TRUE(extra->Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    }
    bool closed = false;
    const Bytes answer = ReceiveUntilClosed(*extra, 8, &closed);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(isBusy(answer)) << answer;
    ASSERT_TRUE(window_.WaitClientLog(kSlotCount - 1 + round, kPatience));
    // The waiter answered and waits again: the slot keeps its thread.
    EXPECT_TRUE(server_->IsSlotBusy(kSlotCount));
    EXPECT_EQ(server_->SlotThread(kSlotCount), waiter);
    EXPECT_EQ(InService(), kSlotCount - 1);
  }

  // A flood: clients that read their answer at once, then clients that keep their
  // connections open, more than the finisher holds. The thread count stays.
  for (bool keepOpen : {false, true}) {
    SCOPED_TRACE(keepOpen ? "clients keeping their connections" : "clients reading at once");
    const std::size_t logged = window_.ClientLog().size();
    const int count = keepOpen ? kKeepingOpen : kReadingAtOnce;
    std::vector<std::unique_ptr<TcpSocket>> flood;
    int answered = 0;
    for (int i = 0; i < count; ++i) {
      auto client = ConnectClient(port);
      ASSERT_NE(client, nullptr) << i;
      ASSERT_TRUE(client->Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
      if (keepOpen) {
        flood.push_back(std::move(client));
        continue;
      }
      bool closed = false;
      answered += isBusy(ReceiveUntilClosed(*client, 8, &closed)) && closed ? 1 : 0;
    }
    ASSERT_TRUE(window_.WaitClientLog(logged + count, kPatience));
    for (auto& client : flood) {
      bool closed = false;
      answered += isBusy(ReceiveUntilClosed(*client, 8, &closed)) && closed ? 1 : 0;
    }
    flood.clear();
    // Beyond what the finisher holds a connection is closed at once; its answer
    // still arrives unless the request came after the close.
    EXPECT_GE(answered, keepOpen ? kFinishingAtOnce : count);
  }
  const int threadsPeak = peak.Stop();
  std::printf("threads before the flood %d, at its peak %d\n", threadsBefore, threadsPeak);
  EXPECT_LE(threadsPeak, threadsBefore + kFloodThreadSlack);
  EXPECT_EQ(server_->SlotThread(kSlotCount), waiter);

  // Once a connection ends, the next one is served as usual.
  clients.front().reset();
  ASSERT_TRUE(WaitInService(kSlotCount - 2));
  clients.push_back(ConnectClient(port));
  ASSERT_NE(clients.back(), nullptr);
  ASSERT_TRUE(clients.back()->Send("x"));
  EXPECT_TRUE(WaitInService(kSlotCount - 1));
  clients.clear();
  EXPECT_TRUE(WaitInService(0));
  EXPECT_TRUE(StopAndWait());
}

TEST_F(ServerTest, ThreadThatCannotBeMadeLeavesTheServerWaiting) {
  struct Case {
    const char* name;
    bool failAtBuild;   // slot 1's first thread fails when the pool is built
    int failuresLater;  // slot 1's suspended threads failing after the first connection
  };
  const Case cases[] = {
      {"slot 1 without a thread from the start", true, 0},
      // A worker that finished stays its slot's thread: no thread is made per
      // connection, so later creation failures change nothing.
      {"creations fail after the first connection", false, 1},
      {"creations keep failing after the first connection", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> armed{c.failAtBuild};
    std::atomic<int> failuresLeft{c.failAtBuild ? 1 : c.failuresLater};
    threadFault_ = [&](int slot, bool running) {
      return armed && slot == 1 && !running && failuresLeft.fetch_sub(1) > 0;
    };
    Build(ServeMode::Echo);
    threadFault_ = nullptr;
    EXPECT_EQ(server_->SlotThread(1) == nullptr, c.failAtBuild);
    const std::uint16_t port = FreePort();
    ASSERT_TRUE(StartOn(port));
    armed = !c.failAtBuild;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Exchange(port, Bytes("x").append(std::to_string(i))));
    const std::vector<int> served = ServedSlots();
    ASSERT_EQ(served.size(), 3u);
    EXPECT_EQ(served.front(), 1);
    for (int slot : served) EXPECT_TRUE(slot == 1 || slot == 2) << slot;
    // No connection is left in service.
    EXPECT_EQ(BusySlots(), IdleBusySlots());
    EXPECT_EQ(server_->ConnectionsInService(), 0);
    EXPECT_TRUE(StopAndWait());
    server_.reset();  // before the fault's state goes
  }
}

TEST_F(ServerTest, TerminateAllEndsThePool) {
  Build();
  ASSERT_EQ(server_->SlotControl(SlotOperation::Acquire, 0), 1);
  ASSERT_EQ(server_->SlotControl(SlotOperation::Acquire, 0), 2);
  const WorkerThread* first = server_->SlotThread(1);
  server_->Destroyed();
  EXPECT_EQ(server_->SlotControl(SlotOperation::Acquire, 0), kNoSlot);
  server_->SlotControl(SlotOperation::Release, 1);
  EXPECT_TRUE(server_->IsSlotBusy(1));
  EXPECT_EQ(server_->SlotThread(1), first);
  EXPECT_EQ(server_->SlotControl(SlotOperation::Acquire, 0), kNoSlot);
  for (int n = 1; n <= kSlotCount; ++n) ASSERT_FALSE(server_->SlotThreadStarted(n)) << "slot " << n;
}

TEST_F(ServerTest, AfterTerminateAllNoConnectionIsServed) {
  Build(ServeMode::Echo);
  const std::uint16_t port = FreePort();
  ASSERT_TRUE(StartOn(port));
  server_->SlotControl(SlotOperation::TerminateAll, 0);
  // The waiter takes the connection and closes it unanswered.
  auto client = ConnectClient(port);
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(client->Send("hello"));
  EXPECT_EQ(ReceiveUntilClosed(*client, 1), "");
  EXPECT_TRUE(ServedSlots().empty());
  EXPECT_EQ(server_->SlotControl(SlotOperation::Acquire, 0), kNoSlot);
}

TEST_F(ServerTest, DestroyedWhileServingClosesEverythingAndEveryWorkerLeaves) {
  Build(ServeMode::Hold);
  const std::uint16_t port = FreePort();
  ASSERT_TRUE(StartOn(port));
  std::vector<std::unique_ptr<TcpSocket>> clients;
  for (int i = 0; i < 20; ++i) {
    clients.push_back(ConnectClient(port));
    ASSERT_NE(clients.back(), nullptr);
  }
  ASSERT_TRUE(WaitInService(20));
  EXPECT_TRUE(server_->WorkersRunning());
  // Nothing is killed: the workers see their connections closed and leave by themselves.
  server_->Destroyed();
  for (auto& client : clients) {
    bool closed = false;
    EXPECT_EQ(ReceiveUntilClosed(*client, 10, &closed), "");
    EXPECT_TRUE(closed) << "the connection stayed open";
  }
  EXPECT_TRUE(Eventually([&] { return !server_->WorkersRunning(); }));
  EXPECT_EQ(ServedSlots().size(), 20u);
  // The listener is gone, and nothing is taken any more.
  auto late = ConnectClient(port);
  EXPECT_TRUE(late == nullptr || ReceiveUntilClosed(*late, 2).empty());
  EXPECT_EQ(server_->SlotControl(SlotOperation::Acquire, 0), kNoSlot);
}

}  // namespace
}  // namespace lumivo
