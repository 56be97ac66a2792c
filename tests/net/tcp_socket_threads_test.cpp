// TcpSocket calls blocked in one thread and ended from another: closing the
// listener ends Accept, closing or shutting a connection down ends Receive and Send.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "support/blocked_thread.h"
#include "support/net_fixture.h"

namespace lumivo {
namespace {

using Clock = std::chrono::steady_clock;
using TcpSocketThreadsTest = NetFixture;

// Long enough that a call still blocked at the end cannot pass for one that was woken.
constexpr int kBlockingLimit = 10;  // seconds
// A woken call ends well within this; a missed wake-up runs into kBlockingLimit.
constexpr double kWakeBound = 2.0;  // seconds

// Runs call in a thread, runs wake in this one once call sleeps in blocking, and
// returns how long after wake the call came back with what it returned. A wake that
// came before the call blocked would prove nothing: blocked tells whether it did.
struct Woken {
  bool blocked = false;
  bool result = true;
  int error = 0;
  double secondsAfterWake = 0;
};
Woken RunAndWake(BlockingCall blocking, const std::function<bool(int& error)>& call,
                 const std::function<void()>& wake) {
  Woken woken;
  Clock::time_point returned;
  std::atomic<std::uint64_t> caller{0};
  std::thread blocked([&] {
    caller = CurrentThreadId();
    woken.result = call(woken.error);
    returned = Clock::now();
  });
  while (caller.load() == 0) std::this_thread::yield();
  woken.blocked = WaitUntilBlockedIn(blocking, caller.load());
  const auto wakeAt = Clock::now();
  wake();
  blocked.join();
  woken.secondsAfterWake = std::chrono::duration<double>(returned - wakeAt).count();
  return woken;
}

TEST_F(TcpSocketThreadsTest, ClosingTheListenerEndsAWaitingAcceptForGood) {
  TcpSocket listener, target;
  std::uint16_t port = 0;
  ASSERT_TRUE(ListenOnLoopback(listener, port));
  ASSERT_TRUE(target.Create(true));
  const SocketHandle targetHandle = target.Handle();

  const Woken woken = RunAndWake(
      BlockingCall::Accept,
      [&](int& error) {
        const bool accepted = listener.Accept(target);
        error = listener.LastError();  // the accepting thread's own error
        return accepted;
      },
      [&] { listener.Close(); });
  EXPECT_TRUE(woken.blocked);
  EXPECT_FALSE(woken.result);
  EXPECT_LT(woken.secondsAfterWake, kWakeBound);
  // The server tells a stop from a passing failure by this.
  EXPECT_FALSE(TcpSocket::IsTransientAcceptError(woken.error)) << woken.error;
  EXPECT_EQ(target.Handle(), targetHandle);
  EXPECT_TRUE(target.EnableBroadcast());  // still open
  EXPECT_EQ(listener.Handle(), kNoSocket);
}

TEST_F(TcpSocketThreadsTest, ClosingAConnectionEndsAWaitingReceive) {
  LoopbackPair pair;
  ASSERT_TRUE(ConnectPair(pair));
  Bytes data = "stale";
  const Woken woken = RunAndWake(
      BlockingCall::Transfer, [&](int&) { return pair.Server.Receive(data, kBlockingLimit); },
      [&] { pair.Server.Close(); });
  EXPECT_TRUE(woken.blocked);
  EXPECT_FALSE(woken.result);
  EXPECT_LT(woken.secondsAfterWake, kWakeBound);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(pair.Server.Handle(), kNoSocket);
}

TEST_F(TcpSocketThreadsTest, ShutdownEndsAWaitingReceiveAndTheOwnerStillCloses) {
  LoopbackPair pair;
  ASSERT_TRUE(ConnectPair(pair));
  const SocketHandle handle = pair.Server.Handle();
  Bytes data = "stale";
  const Woken woken = RunAndWake(
      BlockingCall::Transfer, [&](int&) { return pair.Server.Receive(data, kBlockingLimit); },
      [&] { TcpSocket::Shutdown(handle); });
  EXPECT_TRUE(woken.blocked);
  EXPECT_FALSE(woken.result);
  EXPECT_LT(woken.secondsAfterWake, kWakeBound);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(pair.Server.Handle(), handle);  // still held, closed by its owner below
  const auto later = Clock::now();
  EXPECT_FALSE(pair.Server.Receive(data, kBlockingLimit));  // later calls fail at once too
  EXPECT_LT(SecondsSince(later), kWakeBound);
  pair.Server.Close();
  EXPECT_EQ(pair.Server.Handle(), kNoSocket);
}

TEST_F(TcpSocketThreadsTest, ShutdownEndsASendBlockedOnAFullConnection) {
  LoopbackPair pair;
  ASSERT_TRUE(ConnectPair(pair));
  const SocketHandle handle = pair.Client.Handle();
  const Bytes chunk(1024 * 1024, 'f');
  constexpr int kMaxChunks = 256;  // far more than any connection buffers
  const Woken woken = RunAndWake(
      BlockingCall::Transfer,
      [&](int&) {
        // The peer reads nothing: some Send fills the buffers and blocks.
        for (int i = 0; i < kMaxChunks; ++i) {
          if (!pair.Client.Send(chunk, kBlockingLimit)) return false;
        }
        return true;
      },
      [&] { TcpSocket::Shutdown(handle); });
  EXPECT_TRUE(woken.blocked);
  EXPECT_FALSE(woken.result);
  EXPECT_LT(woken.secondsAfterWake, kWakeBound);
  EXPECT_EQ(pair.Client.Handle(), handle);
}

}  // namespace
}  // namespace lumivo
