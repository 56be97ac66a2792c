// Shared parts of the engine tests: a server on an in-memory window with a serve
// function that records which slot served, loopback clients, free ports, waits.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "net/tcp_socket.h"
#include "server/listener_stop.h"
#include "server/server.h"
#include "support/memory_window.h"

namespace lumivo {

using namespace std::chrono_literals;

// Upper bound of any wait in these tests; reached only when something is broken.
constexpr std::chrono::milliseconds kPatience = 20s;

// Longer than any test runs: a held connection ends by its client or by Stop.
constexpr int kHoldLimitSeconds = 600;

// How the test server answers a connection.
enum class ServeMode {
  Echo,  // one Receive, sent back as it came; kHoldText instead makes it hold as Hold does
  Hold,  // Receive until the client closes or the connection is shut down
  EchoThenLinger,  // Echo, then a pause of a few milliseconds before the worker lets go
};

// Slots busy while nothing is in service, once a connection was served: the waiter,
// and beside it the worker that served where workers wait again.
inline int IdleBusySlots() { return kWaitersKept > 1 ? 2 : 1; }

// What an Echo client sends to stay in service until it closes or is shut down.
inline const Bytes kHoldText = "hold";

// A port on which a listener can bind now, from a range only these tests use;
// never the same one twice in a process (closed connections linger on their ports).
std::uint16_t FreePort();

// A client socket connected to 127.0.0.1:port, or null.
std::unique_ptr<TcpSocket> ConnectClient(std::uint16_t port);

// Receives until the peer closes or fails; sets closed when it ended before the limit.
Bytes ReceiveUntilClosed(TcpSocket& client, int seconds, bool* closed = nullptr);

// Sends text and expects it back whole; false on any failure.
bool Exchange(std::uint16_t port, const Bytes& text);

// Polls condition until it holds or the limit passes.
template <class Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit = kPatience) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
}

// The process's thread count once threads that are ending have gone (bounded wait).
int SettledThreadCount();

class ServerTest : public ::testing::Test {
 protected:
  ServerTest() { network_.Start(); }

  // Makes the server, prepared to start, serving in mode.
  void Build(ServeMode mode = ServeMode::Echo);
  // Starts with settings; true when serving began, that is when Start listened and
  // woke a waiter (which may have failed since).
  bool StartWith(const StartSettings& settings);
  // Starts on port with an empty web root, as StartWith.
  bool StartOn(std::uint16_t port);
  // Stops and waits until the serving has ended.
  bool StopAndWait();

  // Slots that served connections so far, in order of their serving.
  std::vector<int> ServedSlots();
  // Connections whose serve function has started and not returned.
  int InService() const { return inService_.load(); }
  bool WaitInService(int count);
  // Busy slots; a running server has one more than it has connections in service.
  int BusySlots();

  // First made and last gone: every socket of the test lives within it.
  WinsockInit network_;
  MemoryWindow window_;
  std::atomic<int> inService_{0};
  std::mutex servedLock_;
  std::vector<int> served_;
  // Called by the serve function before it reads, if set (tests hold workers there).
  std::function<void()> beforeServe_;
  // Handed to the server as its thread-creation fault when set before Build.
  Server::ThreadFault threadFault_;
  std::unique_ptr<Server> server_;
};

}  // namespace lumivo
