// Start and Stop under traffic: a Stop reaches only the connections of its own run,
// and many cycles leave no descriptor, handle or thread behind.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "server/census.h"
#include "server/server_fixture.h"

namespace lumivo {
namespace {

constexpr int kClients = 4;
constexpr auto kStressTime = 60s;  // the cycles stop early rather than run past this

// Runs body on kClients threads at once and waits for them.
template <class Body>
void OnClients(Body body) {
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c) threads.emplace_back(body, c);
  for (auto& thread : threads) thread.join();
}

TEST_F(ServerTest, StopUnderTrafficNeverCutsALaterRun) {
  constexpr int kCycles = 25;
  constexpr int kCleanExchanges = 3;
  Build(ServeMode::EchoThenLinger);
  const auto deadline = std::chrono::steady_clock::now() + kStressTime;
  int cycles = 0;
  for (; cycles < kCycles && std::chrono::steady_clock::now() < deadline; ++cycles) {
    SCOPED_TRACE("cycle " + std::to_string(cycles));
    const std::uint16_t port = FreePort();
    ASSERT_TRUE(StartOn(port));

    // No Stop is pending: every exchange must go through, although workers of the
    // previous run may still be finishing and closing their connections.
    std::atomic<int> cut{0};
    OnClients([&](int c) {
      for (int i = 0; i < kCleanExchanges; ++i) {
        if (!Exchange(port, "run " + std::to_string(cycles) + " client " + std::to_string(c))) ++cut;
      }
    });
    EXPECT_EQ(cut.load(), 0);

    // Now Stop lands in the middle of traffic; those exchanges may fail.
    // Far more than the clients make before Stop, which comes as soon as they are going.
    constexpr int kLateExchanges = 2000;
    std::atomic<bool> stopped{false};
    std::atomic<int> exchanges{0};
    std::atomic<int> ranOut{0};  // clients whose traffic ended before Stop
    const auto lateDeadline = std::chrono::steady_clock::now() + kPatience;
    std::thread traffic([&] {
      OnClients([&](int c) {
        int i = 0;
        for (; i < kLateExchanges && !stopped && std::chrono::steady_clock::now() < lateDeadline; ++i) {
          Exchange(port, "late " + std::to_string(c));
          ++exchanges;
        }
        if (!stopped) ++ranOut;
      });
    });
    const bool underWay = Eventually([&] { return exchanges.load() >= kClients; });
    server_->Stop();
    stopped = true;
    traffic.join();
    // Stop came with traffic going on, or the cycle proved nothing.
    ASSERT_TRUE(underWay);
    ASSERT_LT(ranOut.load(), kClients);
    ASSERT_TRUE(window_.WaitServing(false, kPatience));
  }
  EXPECT_GT(cycles, 1);
  EXPECT_TRUE(WaitInService(0));
}

TEST_F(ServerTest, ManyCyclesLeaveNothingBehind) {
  constexpr int kCycles = 200;
  Build(ServeMode::Echo);
  // One run first, so that everything made once per process exists already.
  ASSERT_TRUE(StartOn(FreePort()));
  ASSERT_TRUE(StopAndWait());
  ASSERT_TRUE(Eventually([&] { return BusySlots() == 0; }));
  const int handlesBefore = CountOpenHandles();
  const int threadsBefore = SettledThreadCount();

  const auto deadline = std::chrono::steady_clock::now() + kStressTime;
  int cycles = 0;
  for (; cycles < kCycles && std::chrono::steady_clock::now() < deadline; ++cycles) {
    SCOPED_TRACE("cycle " + std::to_string(cycles));
    const std::uint16_t port = FreePort();
    ASSERT_TRUE(StartOn(port));
    ASSERT_TRUE(Exchange(port, "one"));
    ASSERT_TRUE(Exchange(port, "two"));
    // And one connection still in service when Stop comes. It speaks first: the
    // system hands over a silent client's connection only after a while.
    const std::size_t servedBefore = ServedSlots().size();
    auto idle = ConnectClient(port);
    ASSERT_NE(idle, nullptr);
    ASSERT_TRUE(idle->Send(kHoldText));
    ASSERT_TRUE(Eventually([&] { return ServedSlots().size() == servedBefore + 1; }));
    ASSERT_TRUE(StopAndWait());
    bool closed = false;
    EXPECT_EQ(ReceiveUntilClosed(*idle, 10, &closed), "");
    EXPECT_TRUE(closed);
  }
  EXPECT_EQ(cycles, kCycles);
  EXPECT_TRUE(WaitInService(0));
  EXPECT_TRUE(Eventually([&] { return BusySlots() == 0; }));
  EXPECT_TRUE(Eventually([&] { return CountOpenHandles() <= handlesBefore; }))
      << CountOpenHandles() << " handles open, " << handlesBefore << " before";
  EXPECT_TRUE(Eventually([&] { return CountThreads() <= threadsBefore; }))
      << CountThreads() << " threads, " << threadsBefore << " before";
}

}  // namespace
}  // namespace lumivo
