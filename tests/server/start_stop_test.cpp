// Start, Stop, the close request: the port and web-root rules, both failure
// messages, Stop closing what is in service, and every later Start serving again.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/file_sys.h"
#include "net/socket_sys.h"
#include "server/census.h"
#include "server/client_sockets.h"
#include "server/server_fixture.h"

namespace lumivo {
namespace {

// The GBK full-width form of each decimal digit of the number: A3 B0 to A3 B9.
Text FullWidth(int number) {
  Text text;
  for (char digit : std::to_string(number)) {
    text += '\xA3';
    text += static_cast<char>(0xB0 + (digit - '0'));
  }
  return text;
}

Text BindFailedText(int port) {
  return kBindFailedBefore + std::to_string(port) + kBindFailedAfter;
}

// The port a text selects, and the box rewritten with it. Ports below 1024 may be
// taken or refused here: then the bind message must name the same port.
TEST_F(ServerTest, PortTextSelectsThePortAndTheBoxShowsIt) {
  struct Case {
    Text typed;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"8080", 8080}, {" 81 ", 81}, {"81.9", 81},    {FullWidth(8080), 8080}, {"", 80},    {"abc", 80},
      {"0", 80},      {"-5", 80},   {"40000", 40000}, {"70000", 80},          {"65616", 80}, {"65535", 65535},
  };
  Build();
  for (const Case& c : cases) {
    SCOPED_TRACE("port text \"" + c.typed + "\"");
    const std::size_t messagesBefore = window_.Messages().size();
    server_->Start({c.typed, Text()});
    ASSERT_FALSE(window_.PortWrites().empty());
    EXPECT_EQ(window_.PortWrites().back(), std::to_string(c.port));
    EXPECT_EQ(server_->CurrentPort(), c.port);
    if (!server_->Serving()) {
      ASSERT_EQ(window_.Messages().size(), messagesBefore + 1);
      EXPECT_EQ(window_.Messages().back().text, BindFailedText(c.port));
      EXPECT_EQ(window_.Messages().back().style, kBindFailedStyle);
    } else {
      EXPECT_EQ(window_.Messages().size(), messagesBefore);
      EXPECT_TRUE(StopAndWait());
    }
  }
}

// The same rules on ports these tests may use: each form of the number serves on it.
TEST_F(ServerTest, EveryFormOfAFreePortServesOnIt) {
  using Form = Text (*)(int);
  const std::pair<const char*, Form> forms[] = {
      {"digits", [](int p) { return std::to_string(p); }},
      {"spaces around", [](int p) { return "  " + std::to_string(p) + " "; }},
      {"full-width spaces around", [](int p) { return "\xA1\xA1" + std::to_string(p) + "\xA1\xA1"; }},
      {"fraction", [](int p) { return std::to_string(p) + ".9"; }},
      {"full-width digits", [](int p) { return FullWidth(p); }},
      {"exponent", [](int p) { return std::to_string(p) + "0e-1"; }},
  };
  Build(ServeMode::Echo);
  for (const auto& [name, form] : forms) {
    SCOPED_TRACE(name);
    const std::uint16_t port = FreePort();
    server_->Start({form(port), Text()});
    ASSERT_TRUE(server_->Serving());
    EXPECT_EQ(window_.PortWrites().back(), std::to_string(port));
    EXPECT_TRUE(Exchange(port, "hello"));
    EXPECT_TRUE(StopAndWait());
  }
  EXPECT_TRUE(window_.Messages().empty());
}

TEST_F(ServerTest, WebRootLosesOneTrailingSeparator) {
  const Text sep(1, kPathSeparator);
  const Text other(1, kPathSeparator == '/' ? '\\' : '/');
  struct Case {
    Text typed;
    Text webRoot;
  };
  const Case cases[] = {
      {"site" + sep, "site"},
      {"site" + sep + sep, "site" + sep},
      {"site", "site"},
      {"", ""},
      {sep, ""},
      {"site" + other, "site" + other},
      {" site" + sep + " ", " site" + sep + " "},
  };
  Build();
  for (const Case& c : cases) {
    SCOPED_TRACE("web root \"" + c.typed + "\"");
    ASSERT_TRUE(StartWith({std::to_string(FreePort()), c.typed}));
    EXPECT_EQ(server_->CurrentWebRoot(), c.webRoot);
    EXPECT_TRUE(StopAndWait());
  }
}

class RefusingSocket : public TcpSocket {
 public:
  bool Create(bool) override { return false; }
};

TEST_F(ServerTest, SocketThatCannotBeMadeShowsTheMessageAndStaysStopped) {
  Build();
  server_->SetListenSocketMaker([] { return std::make_unique<RefusingSocket>(); });
  server_->Start({"8080", "site" + Text(1, kPathSeparator)});
  ASSERT_EQ(window_.Messages().size(), 1u);
  EXPECT_EQ(window_.Messages()[0].text, kSocketFailedMessage);
  EXPECT_EQ(window_.Messages()[0].style, kSocketFailedStyle);
  EXPECT_FALSE(server_->Serving());
  EXPECT_TRUE(window_.ServingChanges().empty());
  // The new values stay although Start ended early.
  EXPECT_EQ(window_.PortWrites(), std::vector<Text>{"8080"});
  EXPECT_EQ(server_->CurrentPort(), 8080);
  EXPECT_EQ(server_->CurrentWebRoot(), "site");
  EXPECT_FALSE(server_->IsSlotBusy(1));
}

TEST_F(ServerTest, PortInUseShowsTheBindMessageAndStaysStopped) {
  Build(ServeMode::Echo);
  const std::uint16_t port = FreePort();
  {
    TcpSocket occupant;
    ASSERT_TRUE(occupant.Create());
    ASSERT_TRUE(occupant.Bind(port));
    ASSERT_TRUE(occupant.Listen());
    server_->Start({std::to_string(port), Text()});
    ASSERT_EQ(window_.Messages().size(), 1u);
    EXPECT_EQ(window_.Messages()[0].text, BindFailedText(port));
    EXPECT_EQ(window_.Messages()[0].style, kBindFailedStyle);
    EXPECT_FALSE(server_->Serving());
    EXPECT_TRUE(window_.ServingChanges().empty());
    EXPECT_FALSE(server_->IsSlotBusy(1));
  }
  // Once the port is free again, the next Start serves on it.
  server_->Start({std::to_string(port), Text()});
  ASSERT_TRUE(server_->Serving());
  EXPECT_TRUE(Exchange(port, "after"));
  EXPECT_TRUE(StopAndWait());
}

TEST_F(ServerTest, StopWhileStoppedChangesNothing) {
  Build(ServeMode::Echo);
  server_->Stop();
  EXPECT_TRUE(window_.Messages().empty());
  EXPECT_TRUE(window_.ServingChanges().empty());
  EXPECT_TRUE(window_.PortWrites().empty());
  EXPECT_FALSE(server_->Serving());

  const std::uint16_t port = FreePort();
  ASSERT_TRUE(StartOn(port));
  ASSERT_TRUE(StopAndWait());
  const auto changes = window_.ServingChanges();
  server_->Stop();
  server_->Stop();
  EXPECT_EQ(window_.ServingChanges(), changes);
  EXPECT_FALSE(server_->Serving());
  EXPECT_TRUE(window_.Messages().empty());
  EXPECT_EQ(BusySlots(), 0);
}

TEST_F(ServerTest, StartWhileRunningDoesNothing) {
  Build(ServeMode::Echo);
  const std::uint16_t port = FreePort();
  ASSERT_TRUE(StartOn(port));
  server_->Start({std::to_string(FreePort()), Text()});
  EXPECT_EQ(window_.PortWrites(), std::vector<Text>{std::to_string(port)});
  EXPECT_EQ(BusySlots(), 1);
  EXPECT_TRUE(Exchange(port, "still"));
  EXPECT_TRUE(StopAndWait());
}

TEST_F(ServerTest, StopClosesEveryConnectionInService) {
  Build(ServeMode::Hold);
  const std::uint16_t port = FreePort();
  ASSERT_TRUE(StartOn(port));
  std::vector<std::unique_ptr<TcpSocket>> clients;
  for (int i = 0; i < 5; ++i) {
    clients.push_back(ConnectClient(port));
    ASSERT_NE(clients.back(), nullptr);
  }
  ASSERT_TRUE(WaitInService(5));
  server_->Stop();
  for (auto& client : clients) {
    bool closed = false;
    EXPECT_EQ(ReceiveUntilClosed(*client, 10, &closed), "");
    EXPECT_TRUE(closed) << "the connection stayed open";
  }
  EXPECT_TRUE(window_.WaitServing(false, kPatience));
  EXPECT_TRUE(WaitInService(0));
  EXPECT_TRUE(Eventually([&] { return BusySlots() == 0; }));
  for (int n = 1; n <= kSlotCount; ++n) ASSERT_EQ(server_->SlotSocket(n), kNoSocket) << "slot " << n;
  // The listener is gone too.
  auto late = ConnectClient(port);
  EXPECT_TRUE(late == nullptr || ReceiveUntilClosed(*late, 2).empty());
}

TEST_F(ServerTest, EveryStartAfterStopBeginsWithOneWaiterAndStopEndsAllWaiting) {
  Build(ServeMode::Echo);
  for (int cycle = 0; cycle < 6; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    const std::uint16_t port = FreePort();
    ASSERT_TRUE(StartOn(port));
    const int exchanges = cycle % 3;
    for (int i = 0; i < exchanges; ++i) EXPECT_TRUE(Exchange(port, Bytes("c").append(std::to_string(i))));
    // One waiter; after a first connection, the one that served waits beside the
    // one it handed the waiting to.
    EXPECT_EQ(BusySlots(), exchanges == 0 ? 1 : IdleBusySlots());
    EXPECT_EQ(server_->ConnectionsInService(), 0);
    ASSERT_TRUE(StopAndWait());
    EXPECT_TRUE(Eventually([&] { return BusySlots() == 0; }));
  }
  // The window heard each run begin and end, in that order.
  std::vector<bool> runs;
  for (int cycle = 0; cycle < 6; ++cycle) runs.insert(runs.end(), {true, false});
  EXPECT_EQ(window_.ServingChanges(), runs);
}

TEST_F(ServerTest, StartAfterStopServesWhileAnEarlierConnectionIsStillInService) {
  std::mutex lock;
  std::condition_variable opened;
  bool gateOpen = false;
  std::atomic<bool> holdNext{true};
  beforeServe_ = [&] {
    if (!holdNext.exchange(false)) return;
    std::unique_lock<std::mutex> hold(lock);
    opened.wait(hold, [&] { return gateOpen; });
  };
  Build(ServeMode::Echo);

  // Slot 1 serves a connection that outlives the Stop; slot 2 was waiting.
  const std::uint16_t first = FreePort();
  ASSERT_TRUE(StartOn(first));
  auto held = ConnectClient(first);
  ASSERT_NE(held, nullptr);
  ASSERT_TRUE(held->Send("held"));
  ASSERT_TRUE(WaitInService(1));
  ASSERT_TRUE(StopAndWait());
  EXPECT_TRUE(Eventually([&] { return BusySlots() == 1; }));

  // The next Start wakes the lowest free slot, 2, and serves; slot 2 hands the
  // waiting to slot 3 (and waits again beside it where workers wait again).
  const std::uint16_t second = FreePort();
  ASSERT_TRUE(StartOn(second));
  EXPECT_TRUE(Exchange(second, "served"));
  EXPECT_EQ(ServedSlots(), (std::vector<int>{1, 2}));
  EXPECT_EQ(BusySlots(), 1 + IdleBusySlots());

  // The held connection was shut down by the Stop: it ends unanswered.
  {
    std::lock_guard<std::mutex> hold(lock);
    gateOpen = true;
  }
  opened.notify_all();
  bool closed = false;
  EXPECT_EQ(ReceiveUntilClosed(*held, 10, &closed), "");
  EXPECT_TRUE(closed);
  // Slot 1's worker, done with the earlier run's connection, waits on the new
  // listener where workers wait again, else frees its slot.
  EXPECT_TRUE(WaitInService(0));
  EXPECT_TRUE(Eventually([&] { return server_->ConnectionsInService() == 0; }));
  EXPECT_EQ(BusySlots(), kWaitersKept > 1 ? 3 : 1);
  EXPECT_TRUE(Exchange(second, "again"));
  ASSERT_TRUE(StopAndWait());

  // And a Start after that finds slot 1 free again.
  const std::uint16_t third = FreePort();
  ASSERT_TRUE(StartOn(third));
  EXPECT_TRUE(Exchange(third, "third"));
  EXPECT_EQ(ServedSlots().back(), 1);
  EXPECT_TRUE(StopAndWait());
  server_.reset();  // before the gate goes
}

// A listening socket whose first Accepts fail with a chosen error.
class FlakyListenSocket : public TcpSocket {
 public:
  FlakyListenSocket(int failures, int error) : failures_(failures), error_(error) {}
  bool Accept(TcpSocket& target) override {
    if (failures_.fetch_sub(1) > 0) {
      injected_ = true;
      return false;
    }
    injected_ = false;
    return TcpSocket::Accept(target);
  }
  int LastError() override { return injected_ ? error_ : TcpSocket::LastError(); }

 private:
  std::atomic<int> failures_;
  const int error_;
  std::atomic<bool> injected_{false};
};

TEST_F(ServerTest, AcceptFailuresOfOneConnectionAreRetriedAndAFailedListenerIsReported) {
  ASSERT_TRUE(TcpSocket::IsTransientAcceptError(PassingAcceptError()));
  ASSERT_FALSE(TcpSocket::IsTransientAcceptError(kInvalidArgumentError));
  // An error the server does not know concerns one connection, like a client's reset.
  constexpr int kUnknownError = 54321;
  ASSERT_TRUE(TcpSocket::IsTransientAcceptError(kUnknownError));
  struct Case {
    const char* name;
    int failures;
    int error;
    bool keepsRunning;
  };
  const Case cases[] = {
      {"passing failures", 3, PassingAcceptError(), true},
      {"unknown errors", 3, kUnknownError, true},
      {"a failed listener", 1, kInvalidArgumentError, false},
  };
  Build(ServeMode::Echo);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t logged = window_.ClientLog().size();
    server_->SetListenSocketMaker([&] { return std::make_unique<FlakyListenSocket>(c.failures, c.error); });
    const std::uint16_t port = FreePort();
    ASSERT_TRUE(StartOn(port));
    if (c.keepsRunning) {
      EXPECT_TRUE(Exchange(port, "retried"));
      EXPECT_TRUE(server_->Serving());
      EXPECT_EQ(server_->ConnectionsInService(), 0);
      EXPECT_EQ(BusySlots(), IdleBusySlots());
      EXPECT_TRUE(StopAndWait());
      EXPECT_TRUE(window_.Messages().empty());
      EXPECT_EQ(window_.ClientLog().size(), logged + 1);  // the client's line only
    } else {
      EXPECT_TRUE(window_.WaitServing(false, kPatience));
      EXPECT_TRUE(Eventually([&] { return BusySlots() == 0; }));
      // The user hears it: a line in the client log and a message.
      ASSERT_TRUE(Eventually([&] { return window_.Messages().size() == 1; }));
      EXPECT_EQ(window_.Messages()[0].text, kListenFailedMessage);
      EXPECT_EQ(window_.Messages()[0].style, kListenFailedStyle);
      ASSERT_EQ(window_.ClientLog().size(), logged + 1);
      EXPECT_EQ(window_.ClientLog().back(),
                kListenFailedLogBefore + std::to_string(kInvalidArgumentError) + kListenFailedLogAfter);
    }
  }
}

// What a listening socket's Accept waits for; shared, so that it outlives the socket.
class Gate {
 public:
  void Pass() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return open_; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = true;
    changed_.notify_all();
  }
  // Adds error to the list, under the gate's lock.
  void Note(std::string& list, int error) {
    std::lock_guard<std::mutex> hold(lock_);
    list += std::to_string(error) + " ";
  }
  std::string Read(const std::string& list) {
    std::lock_guard<std::mutex> hold(lock_);
    return list;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

// A listening socket whose Accept waits until the test opens its gate, and which
// writes down the errors of the accepts that failed.
class GatedListenSocket : public TcpSocket {
 public:
  GatedListenSocket(std::shared_ptr<Gate> gate, std::shared_ptr<std::string> errors)
      : gate_(std::move(gate)), errors_(std::move(errors)) {}
  bool Accept(TcpSocket& target) override {
    gate_->Pass();
    if (TcpSocket::Accept(target)) return true;
    const int error = TcpSocket::LastError();
    gate_->Note(*errors_, error);
    sys::SetLastSocketError(error);
    return false;
  }

 private:
  std::shared_ptr<Gate> gate_;
  std::shared_ptr<std::string> errors_;
};

TEST_F(ServerTest, ClientsResettingBeforeAcceptLeaveTheServerServing) {
  constexpr int kResetting = 20;
  Build(ServeMode::Echo);
  auto gate = std::make_shared<Gate>();
  auto errors = std::make_shared<std::string>();
  server_->SetListenSocketMaker([&] { return std::make_unique<GatedListenSocket>(gate, errors); });
  const std::uint16_t port = FreePort();
  ASSERT_TRUE(StartOn(port));
  // However the test ends, the waiter is let go, so that the server can end.
  struct OpenAtEnd {
    std::shared_ptr<Gate> gate;
    ~OpenAtEnd() { gate->Open(); }
  } openAtEnd{gate};
  // Each connects, speaks and resets while the acceptor is held: the system has
  // their connections queued, and accept meets them reset.
  for (int i = 0; i < kResetting; ++i) {
    auto client = ConnectClient(port);
    ASSERT_NE(client, nullptr) << i;
    ASSERT_TRUE(client->Send("gone"));
    ASSERT_TRUE(ResetOnClose(client->Handle()));
  }
  gate->Open();
  // Serving goes on for a client that stays.
  EXPECT_TRUE(Exchange(port, "after the resets"));
  EXPECT_TRUE(server_->Serving());
  EXPECT_TRUE(Exchange(port, "and again"));
  EXPECT_TRUE(window_.Messages().empty());
  // Linux hands reset connections over; Wine's accept fails on them instead.
  std::printf("accepts that failed on reset clients: %s\n", gate->Read(*errors).c_str());
  EXPECT_TRUE(StopAndWait());
}

}  // namespace
}  // namespace lumivo
