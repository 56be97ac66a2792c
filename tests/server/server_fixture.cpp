#include "server/server_fixture.h"

#include <thread>

#include "server/census.h"

#if defined(_WIN32)
#include <process.h>
#define LUMIVO_PROCESS_ID _getpid
#else
#include <unistd.h>
#define LUMIVO_PROCESS_ID getpid
#endif

namespace lumivo {

namespace {

// These tests pick ports from here; test programs running side by side start at
// different places in it.
constexpr int kFirstTestPort = 20000;
constexpr int kTestPorts = 12000;

}  // namespace

std::uint16_t FreePort() {
  static std::mutex lock;
  static int next = static_cast<int>(LUMIVO_PROCESS_ID() * 97 % kTestPorts);
  std::lock_guard<std::mutex> hold(lock);
  for (int tries = 0; tries < kTestPorts; ++tries) {
    const auto port = static_cast<std::uint16_t>(kFirstTestPort + next);
    next = (next + 1) % kTestPorts;
    TcpSocket probe;
    if (probe.Create() && probe.Bind(port)) return port;
  }
  ADD_FAILURE() << "no free port";
  return 0;
}

std::unique_ptr<TcpSocket> ConnectClient(std::uint16_t port) {
  auto client = std::make_unique<TcpSocket>();
  if (!client->Create() || !client->Connect("127.0.0.1", port)) return nullptr;
  return client;
}

Bytes ReceiveUntilClosed(TcpSocket& client, int seconds, bool* closed) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  Bytes all;
  Bytes part;
  while (client.Receive(part, seconds)) all += part;
  if (closed) *closed = std::chrono::steady_clock::now() < deadline;
  return all;
}

bool Exchange(std::uint16_t port, const Bytes& text) {
  auto client = ConnectClient(port);
  if (!client || !client->Send(text)) return false;
  bool closed = false;
  return ReceiveUntilClosed(*client, 10, &closed) == text && closed;
}

int SettledThreadCount() {
  int last = CountThreads();
  int steady = 0;
  for (int round = 0; round < 250 && steady < 5; ++round) {
    std::this_thread::sleep_for(20ms);
    const int now = CountThreads();
    steady = now == last ? steady + 1 : 0;
    last = now;
  }
  return last;
}

void ServerTest::Build(ServeMode mode) {
  server_.reset();
  {
    std::lock_guard<std::mutex> hold(servedLock_);
    served_.clear();
  }
  server_ = std::make_unique<Server>(window_, [this, mode](Server&, TcpSocket& connection) {
    {
      std::lock_guard<std::mutex> hold(servedLock_);
      served_.push_back(Server::CurrentSlot());
    }
    ++inService_;
    if (beforeServe_) beforeServe_();
    Bytes data;
    if (mode == ServeMode::Echo || mode == ServeMode::EchoThenLinger) {
      if (!connection.Receive(data, 10)) {
      } else if (data == kHoldText) {
        while (connection.Receive(data, 30)) {
        }
      } else {
        connection.Send(data);
      }
      // Its slot's release and its close then fall later, often after the next Start.
      if (mode == ServeMode::EchoThenLinger) std::this_thread::sleep_for(std::chrono::milliseconds(Server::CurrentSlot() % 16));
    } else {
      // Held until the client closes or Stop: the limit only has to outlast any test,
      // as filling the pool one client at a time takes over 30 s under a busy Wine.
      while (connection.Receive(data, kHoldLimitSeconds)) {
      }
    }
    --inService_;
  });
  if (threadFault_) server_->SetThreadFaultForTesting(threadFault_);
  server_->Prepare();
}

bool ServerTest::StartWith(const StartSettings& settings) {
  const std::size_t before = window_.ServingChanges().size();
  server_->Start(settings);
  // Serving begins before Start returns; a worker whose listener failed may end it
  // at any moment after, so the history tells, not the state.
  const std::vector<bool> changes = window_.ServingChanges();
  return changes.size() > before && changes[before];
}

bool ServerTest::StartOn(std::uint16_t port) {
  return StartWith({std::to_string(port), Text()});
}

bool ServerTest::StopAndWait() {
  server_->Stop();
  return window_.WaitServing(false, kPatience);
}

std::vector<int> ServerTest::ServedSlots() {
  std::lock_guard<std::mutex> hold(servedLock_);
  return served_;
}

bool ServerTest::WaitInService(int count) {
  return Eventually([&] { return inService_.load() == count; });
}

int ServerTest::BusySlots() {
  int busy = 0;
  for (int n = 1; n <= server_->PoolSize(); ++n) busy += server_->IsSlotBusy(n) ? 1 : 0;
  return busy;
}

}  // namespace lumivo
