// TcpSocket over real loopback sockets: streams, datagrams, time limits,
// addresses, and what each operation does with the handle it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/socket_sys.h"
#include "socket_test_sys.h"
#include "support/net_fixture.h"

namespace lumivo {
namespace {

using Clock = std::chrono::steady_clock;
using TcpSocketTest = NetFixture;

// A name under the reserved .invalid domain whose first label is longer than the
// 63 bytes a DNS label may hold: the resolver gives up before building a query,
// so the test sends nothing to any name server.
const Text kUnresolvableName = Text(64, 'x') + ".invalid";

// Makes socket a datagram socket bound to 127.0.0.1; returns its port (0 on failure).
std::uint16_t BindDatagram(TcpSocket& socket) {
  Text address;
  std::uint16_t port = 0;
  if (!socket.Create(true) || !socket.Bind(0, Text(kLoopback)) || !socket.BoundAddress(address, port)) return 0;
  return port;
}

// Whether a new datagram socket can take the port on 127.0.0.1, i.e. whether the
// socket that had it is closed.
bool DatagramPortFree(std::uint16_t port) {
  TcpSocket probe;
  return probe.Create(true) && probe.Bind(port, Text(kLoopback));
}

// A port on 127.0.0.1 where nothing listens.
std::uint16_t ClosedPort() {
  TcpSocket socket;
  Text address;
  std::uint16_t port = 0;
  if (!socket.Create() || !socket.Bind(0, Text(kLoopback)) || !socket.BoundAddress(address, port)) return 0;
  return port;  // the socket closes here, and nothing listened on it
}

TEST_F(TcpSocketTest, StreamCarriesBothWaysAndKnowsBothEnds) {
  LoopbackPair pair;
  ASSERT_TRUE(ConnectPair(pair));
  const Bytes request = "GET / HTTP/1.1\r\n\r\n";
  ASSERT_TRUE(pair.Client.Send(request, 2));
  Bytes received;
  ASSERT_TRUE(pair.Server.Receive(received, 2));
  EXPECT_EQ(received, request);
  ASSERT_TRUE(pair.Server.Send("HTTP/1.1 200 OK\r\n\r\n"));
  ASSERT_TRUE(pair.Client.Receive(received, 2));
  EXPECT_EQ(received, "HTTP/1.1 200 OK\r\n\r\n");

  Text clientAddress, peerAddress;
  std::uint16_t clientPort = 0, peerPort = 0;
  ASSERT_TRUE(pair.Client.BoundAddress(clientAddress, clientPort));
  ASSERT_TRUE(pair.Server.PeerAddress(peerAddress, peerPort));
  EXPECT_EQ(clientAddress, kLoopback);
  EXPECT_EQ(peerAddress, kLoopback);
  EXPECT_NE(clientPort, 0);
  EXPECT_EQ(peerPort, clientPort);
}

TEST_F(TcpSocketTest, ReceiveTakesAtMost8191BytesAndLeavesTheRestQueued) {
  LoopbackPair pair;
  ASSERT_TRUE(ConnectPair(pair));
  Bytes sent(20000, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(pair.Client.Send(sent, 2));

  Bytes joined, piece;
  ASSERT_TRUE(pair.Server.Receive(piece, 2));
  EXPECT_EQ(piece.size(), static_cast<std::size_t>(kReceiveLimit));  // all 20000 were waiting
  joined += piece;
  for (int calls = 1; joined.size() < sent.size() && calls < 100; ++calls) {
    ASSERT_TRUE(pair.Server.Receive(piece, 2));
    EXPECT_LE(piece.size(), static_cast<std::size_t>(kReceiveLimit));
    joined += piece;
  }
  EXPECT_EQ(joined, sent);
}

TEST_F(TcpSocketTest, ReceiveWithNothingArrivingGivesUpAtTheLimit) {
  struct Case {
    int limit;
    double atLeast, below;  // seconds
  };
  // A limit of 0 is a wait of 0 seconds, not the default 15.
  const Case cases[] = {{0, 0.0, 1.0}, {1, 0.9, 5.0}};
  LoopbackPair pair;
  ASSERT_TRUE(ConnectPair(pair));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    Bytes data = "left from before";
    const auto start = Clock::now();
    EXPECT_FALSE(pair.Server.Receive(data, c.limit));
    const double took = SecondsSince(start);
    EXPECT_TRUE(data.empty());
    EXPECT_GE(took, c.atLeast);
    EXPECT_LT(took, c.below);
  }
}

TEST_F(TcpSocketTest, ZeroLimitReceiveTakesDataAlreadyWaiting) {
  LoopbackPair pair;
  ASSERT_TRUE(ConnectPair(pair));
  ASSERT_TRUE(pair.Client.Send("x", 2));
  Bytes data;
  bool received = false;
  for (int tries = 0; !received && tries < 200; ++tries) {
    received = pair.Server.Receive(data, 0);
    if (!received) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(received);
  EXPECT_EQ(data, "x");
}

TEST_F(TcpSocketTest, ReceiveFailsWhenThePeerClosedWithoutSending) {
  LoopbackPair pair;
  ASSERT_TRUE(ConnectPair(pair));
  pair.Client.Close();
  Bytes data = "left from before";
  const auto start = Clock::now();
  EXPECT_FALSE(pair.Server.Receive(data, 2));
  EXPECT_LT(SecondsSince(start), 1.5);
  EXPECT_TRUE(data.empty());
}

// A socket closed without the wake-up shutdown still hands the peer all it sent, then
// the end of the stream, and is gone from its object.
TEST_F(TcpSocketTest, CloseUnsharedDeliversWhatWasSentThenTheEnd) {
  LoopbackPair pair;
  ASSERT_TRUE(ConnectPair(pair));
  ASSERT_TRUE(pair.Server.Send("answer", 1));
  pair.Server.CloseUnshared();
  EXPECT_EQ(pair.Server.Handle(), kNoSocket);
  pair.Server.CloseUnshared();  // twice is harmless
  Bytes data;
  ASSERT_TRUE(pair.Client.Receive(data, 2));
  EXPECT_EQ(data, "answer");
  const auto start = Clock::now();
  EXPECT_FALSE(pair.Client.Receive(data, 2));
  EXPECT_LT(SecondsSince(start), 1.5);
}

TEST_F(TcpSocketTest, SendOfNothingSucceedsAndSendsNothing) {
  LoopbackPair pair;
  ASSERT_TRUE(ConnectPair(pair));
  EXPECT_TRUE(pair.Client.Send(Bytes(), 1));
  Bytes data;
  EXPECT_FALSE(pair.Server.Receive(data, 0));
  // The peer sees the next data as the first.
  ASSERT_TRUE(pair.Client.Send("next", 1));
  ASSERT_TRUE(pair.Server.Receive(data, 2));
  EXPECT_EQ(data, "next");
}

TEST_F(TcpSocketTest, SendFailsOnAConnectionThePeerReset) {
  LoopbackPair pair;
  ASSERT_TRUE(ConnectPair(pair));
  // Closing with data left unread resets the connection; even when it has not
  // arrived yet, the closed end answers the next data with a reset.
  ASSERT_TRUE(pair.Client.Send("unread", 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pair.Server.Close();

  bool failed = false;
  for (int tries = 0; !failed && tries < 100; ++tries) {
    failed = !pair.Client.Send("after the reset", 1);
    if (!failed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(failed);
}

TEST_F(TcpSocketTest, SendLargerThanTheBuffersArrivesWholeWhileThePeerReads) {
  // The first piece goes at once, the rest only as the reader makes room.
  constexpr std::size_t kBytes = 4 * 1024 * 1024;
  LoopbackPair pair;
  ASSERT_TRUE(ConnectPair(pair));
  Bytes content(kBytes, '\0');
  for (std::size_t i = 0; i < kBytes; ++i) content[i] = static_cast<char>(i * 131 % 251);
  Bytes got;
  std::thread reader([&] {
    Bytes part;
    while (got.size() < kBytes && pair.Server.Receive(part, 10)) got += part;
  });
  EXPECT_TRUE(pair.Client.Send(content, 10));
  reader.join();
  EXPECT_EQ(got.size(), kBytes);
  EXPECT_TRUE(got == content);
}

TEST_F(TcpSocketTest, SendGivesUpWhenTheSocketStaysUnwritable) {
  // Small fixed buffers on both ends, so that they fill and stay full.
  constexpr int kBufferBytes = 16 * 1024;
  TcpSocket listener, client, server;
  ASSERT_TRUE(listener.Create());
  ASSERT_TRUE(test::SetBufferSizes(listener.Handle(), kBufferBytes));  // passed on to accepted sockets
  ASSERT_TRUE(listener.Bind(0, Text(kLoopback)));
  ASSERT_TRUE(listener.Listen());
  Text address;
  std::uint16_t port = 0;
  ASSERT_TRUE(listener.BoundAddress(address, port));
  ASSERT_TRUE(client.Create());
  ASSERT_TRUE(test::SetBufferSizes(client.Handle(), kBufferBytes));
  ASSERT_TRUE(client.Connect(kLoopback, port));
  ASSERT_TRUE(listener.Accept(server));

  // Fill them while the peer reads nothing, in ever smaller pieces, until a whole
  // round of pieces finds no room left. Acknowledgements may come late and free
  // room, so each round waits longer than the longest delayed acknowledgement.
  ASSERT_TRUE(test::SetNonBlocking(client.Handle(), true));
  bool roomLeft = true;
  for (int round = 0; roomLeft && round < 20; ++round) {
    roomLeft = false;
    for (std::size_t piece = kBufferBytes; piece > 0; piece /= 4) {
      for (int sent = 0; sent < 1024 && client.Send(Bytes(piece, 'f'), 0); ++sent) roomLeft = true;
    }
    if (roomLeft) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  ASSERT_FALSE(roomLeft);
  ASSERT_TRUE(test::SetNonBlocking(client.Handle(), false));

  const auto start = Clock::now();
  EXPECT_FALSE(client.Send("x", 1));
  const double took = SecondsSince(start);
  EXPECT_GE(took, 0.9);
  EXPECT_LT(took, 5.0);
}

// Small fixed buffers on both ends of a loopback pair, so that a few KiB fill them.
constexpr int kSmallBuffers = 16 * 1024;

bool ConnectSmallPair(TcpSocket& listener, TcpSocket& client, TcpSocket& server) {
  Text address;
  std::uint16_t port = 0;
  return listener.Create() && test::SetBufferSizes(listener.Handle(), kSmallBuffers) &&
         listener.Bind(0, Text(kLoopback)) && listener.Listen() && listener.BoundAddress(address, port) &&
         client.Create() && test::SetBufferSizes(client.Handle(), kSmallBuffers) && client.Connect(kLoopback, port) &&
         listener.Accept(server);
}

TEST_F(TcpSocketTest, SendLimitCountsFromTheLastByteTakenNotFromTheStart) {
  // A reader taking kRate bytes a second needs several times the limit for all of it,
  // and one that stops part-way leaves the sender waiting with nothing taken.
  constexpr int kLimit = 1;
  constexpr std::size_t kBytes = 160 * 1024;
  constexpr std::size_t kRate = 48 * 1024;
  struct Case {
    const char* name;
    std::size_t readerStopsAfter;
    bool finishes;
  };
  const Case cases[] = {
      {"a slow reader", kBytes, true},
      {"a reader that stops", 64 * 1024, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TcpSocket listener, client, server;
    ASSERT_TRUE(ConnectSmallPair(listener, client, server));
    Bytes content(kBytes, '\0');
    for (std::size_t i = 0; i < kBytes; ++i) content[i] = static_cast<char>(i * 131 % 251);
    Bytes got;
    std::thread reader([&] {
      const auto began = Clock::now();
      Bytes part;
      while (got.size() < c.readerStopsAfter) {
        if (!server.Receive(part, 10)) return;
        got += part;
        std::this_thread::sleep_until(began + std::chrono::milliseconds(got.size() * 1000 / kRate));
      }
    });
    const auto start = Clock::now();
    EXPECT_EQ(client.Send(content, kLimit), c.finishes);
    const double took = SecondsSince(start);
    if (!c.finishes) client.Close();  // the reader sees the end
    reader.join();
    if (c.finishes) {
      EXPECT_GT(took, 1.5 * kLimit);  // or the case proved nothing
      EXPECT_TRUE(got == content);
    }
  }
}

TEST_F(TcpSocketTest, BindRefusesTextThatIsNotDottedAndBindsNothing) {
  const Text texts[] = {"localhost", "255.255.255.255", "1.2.3.4.5", "300.1.1.1",
                        Text("127.0.0.1\0.5", 11)};
  for (const Text& text : texts) {
    SCOPED_TRACE(text);
    TcpSocket socket;
    ASSERT_TRUE(socket.Create());
    EXPECT_FALSE(socket.Bind(0, text));
    EXPECT_EQ(socket.LastError(), kInvalidArgumentError);
    Text address;
    std::uint16_t port = 1;
    socket.BoundAddress(address, port);
    EXPECT_EQ(port, 0);
    // A socket can be bound once: this succeeds only if nothing was bound above.
    EXPECT_TRUE(socket.Bind(0, Text(kLoopback)));
  }
}

TEST_F(TcpSocketTest, BindTakesTheGivenAddressOrEveryAddress) {
  struct Case {
    std::optional<Text> address;
    Text bound;
  };
  const Case cases[] = {{std::nullopt, "0.0.0.0"}, {Text(kLoopback), kLoopback}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bound);
    TcpSocket socket;
    ASSERT_TRUE(socket.Create());
    ASSERT_TRUE(socket.Bind(0, c.address));
    Text address;
    std::uint16_t port = 0;
    ASSERT_TRUE(socket.BoundAddress(address, port));
    EXPECT_EQ(address, c.bound);
    EXPECT_NE(port, 0);  // the port the system chose for 0
  }
}

TEST_F(TcpSocketTest, ConnectsByDottedTextAndByName) {
  TcpSocket listener;
  std::uint16_t port = 0;
  ASSERT_TRUE(ListenOnLoopback(listener, port));
  for (const Text& name : {Text(kLoopback), Text("localhost")}) {
    SCOPED_TRACE(name);
    TcpSocket client, server;
    ASSERT_TRUE(client.Create());
    ASSERT_TRUE(client.Connect(name, port));
    ASSERT_TRUE(listener.Accept(server));
    Text address;
    std::uint16_t clientPort = 0, peerPort = 0;
    ASSERT_TRUE(client.BoundAddress(address, clientPort));
    ASSERT_TRUE(server.PeerAddress(address, peerPort));
    EXPECT_EQ(peerPort, clientPort);
  }
}

TEST_F(TcpSocketTest, NameThatDoesNotResolveIsAnInvalidArgument) {
  TcpSocket stream, datagram;
  ASSERT_TRUE(stream.Create());
  EXPECT_FALSE(stream.Connect(kUnresolvableName, 80));
  EXPECT_EQ(stream.LastError(), kInvalidArgumentError);

  ASSERT_TRUE(datagram.Create(true));
  EXPECT_EQ(datagram.SendTo("x", kUnresolvableName, 80), 0);  // 0, not -1
  EXPECT_EQ(datagram.LastError(), kInvalidArgumentError);
  // Text cut short at a NUL would name another host than the caller's.
  EXPECT_EQ(datagram.SendTo("x", Text("127.0.0.1\0x", 11), 80), 0);
  EXPECT_EQ(datagram.LastError(), kInvalidArgumentError);
}

TEST_F(TcpSocketTest, ConnectFailsWhereNothingListens) {
  const std::uint16_t port = ClosedPort();
  ASSERT_NE(port, 0);
  TcpSocket client;
  ASSERT_TRUE(client.Create());
  EXPECT_FALSE(client.Connect(kLoopback, port));
  EXPECT_NE(client.LastError(), 0);
}

TEST_F(TcpSocketTest, ConnectOnANonBlockingSocketWaitsForTheOutcome) {
  TcpSocket listener;
  std::uint16_t listening = 0;
  ASSERT_TRUE(ListenOnLoopback(listener, listening));
  struct Case {
    std::uint16_t port;
    bool connects;
  };
  const Case cases[] = {{listening, true}, {ClosedPort(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    ASSERT_NE(c.port, 0);
    TcpSocket client;
    ASSERT_TRUE(client.Create());
    ASSERT_TRUE(test::SetNonBlocking(client.Handle(), true));
    const auto start = Clock::now();
    EXPECT_EQ(client.Connect(kLoopback, c.port), c.connects);
    EXPECT_LT(SecondsSince(start), 5.0);
  }
}

TEST_F(TcpSocketTest, ListenQueuesACrowdThatArrivesBeforeAnyAccept) {
  // A short queue drops the handshakes of all but its first few clients, and
  // those come in only when their retransmissions find room, seconds later.
  constexpr int kCrowd = 128;
  constexpr int kDeadlineSeconds = 5;
  TcpSocket listener;
  std::uint16_t port = 0;
  ASSERT_TRUE(ListenOnLoopback(listener, port));
  std::uint32_t loopback = 0;
  ASSERT_TRUE(sys::ParseDotted(kLoopback, loopback));
  std::vector<TcpSocket> clients(kCrowd);
  for (TcpSocket& client : clients) {
    ASSERT_TRUE(client.Create());
    ASSERT_TRUE(test::SetNonBlocking(client.Handle(), true));
    if (!sys::ConnectSocket(client.Handle(), sys::Endpoint{loopback, port})) {
      ASSERT_EQ(client.LastError(), sys::kConnectPendingError);
    }
  }
  const auto deadline = Clock::now() + std::chrono::seconds(kDeadlineSeconds);
  int connected = 0;
  for (TcpSocket& client : clients) {
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now()).count();
    if (sys::WaitConnected(client.Handle(), static_cast<int>(std::max<long long>(left, 0)))) ++connected;
  }
  EXPECT_EQ(connected, kCrowd);
}

TEST_F(TcpSocketTest, PeerAddressOfAnUnconnectedSocketIsEmpty) {
  TcpSocket socket;
  ASSERT_TRUE(socket.Create());
  Text address = "stale";
  std::uint16_t port = 5;
  EXPECT_FALSE(socket.PeerAddress(address, port));
  EXPECT_EQ(address, "");
  EXPECT_EQ(port, 0);
}

// Accept hands the peer over with the connection: the client's own address and port,
// for as long as the object holds that connection and no longer.
TEST_F(TcpSocketTest, AnAcceptedConnectionsPeerIsTheClientWhileTheObjectHoldsIt) {
  LoopbackPair pair;
  ASSERT_TRUE(ConnectPair(pair));
  Text clientAddress;
  std::uint16_t clientPort = 0;
  ASSERT_TRUE(pair.Client.BoundAddress(clientAddress, clientPort));
  Text address;
  std::uint16_t port = 0;
  ASSERT_TRUE(pair.Server.PeerAddress(address, port));
  EXPECT_EQ(address, clientAddress);
  EXPECT_EQ(port, clientPort);

  const SocketHandle unconnected = sys::OpenSocket(false);
  ASSERT_NE(unconnected, kFailedSocket);
  pair.Server.Handle(unconnected);
  EXPECT_FALSE(pair.Server.PeerAddress(address, port));
  EXPECT_EQ(port, 0);
}

TEST_F(TcpSocketTest, AcceptIntoATargetHoldingASocketClosesThatSocket) {
  TcpSocket listener, client, target;
  std::uint16_t port = 0;
  ASSERT_TRUE(ListenOnLoopback(listener, port));
  const std::uint16_t oldPort = BindDatagram(target);
  ASSERT_NE(oldPort, 0);
  const SocketHandle old = target.Handle();
  ASSERT_TRUE(client.Create());
  ASSERT_TRUE(client.Connect(kLoopback, port));
  ASSERT_TRUE(listener.Accept(target));
  EXPECT_NE(target.Handle(), old);
  EXPECT_TRUE(DatagramPortFree(oldPort));
  // The target now holds the connection.
  ASSERT_TRUE(client.Send("hello", 1));
  Bytes data;
  ASSERT_TRUE(target.Receive(data, 2));
  EXPECT_EQ(data, "hello");
}

TEST_F(TcpSocketTest, HandleTakesANewValueAfterClosingTheOldOne) {
  TcpSocket socket;
  const std::uint16_t oldPort = BindDatagram(socket);
  ASSERT_NE(oldPort, 0);
  const SocketHandle fresh = sys::OpenSocket(true);
  ASSERT_NE(fresh, kFailedSocket);
  EXPECT_EQ(socket.Handle(fresh), fresh);
  EXPECT_TRUE(DatagramPortFree(oldPort));
  ASSERT_TRUE(socket.Bind(0, Text(kLoopback)));  // works on the new handle

  // The value already held stays open: closing it would leave a stale value.
  Text address;
  std::uint16_t port = 0;
  EXPECT_EQ(socket.Handle(fresh), fresh);
  EXPECT_TRUE(socket.BoundAddress(address, port));
  EXPECT_FALSE(DatagramPortFree(port));

  EXPECT_EQ(socket.Handle(kNoSocket), kNoSocket);
  EXPECT_TRUE(DatagramPortFree(port));
}

TEST_F(TcpSocketTest, CreateOnALiveSocketClosesItFirst) {
  TcpSocket socket;
  const std::uint16_t oldPort = BindDatagram(socket);
  ASSERT_NE(oldPort, 0);
  ASSERT_TRUE(socket.Create());
  EXPECT_TRUE(DatagramPortFree(oldPort));
}

TEST_F(TcpSocketTest, DatagramsCarryTheirSender) {
  TcpSocket sender, receiver;
  const std::uint16_t senderPort = BindDatagram(sender);
  const std::uint16_t receiverPort = BindDatagram(receiver);
  ASSERT_NE(senderPort, 0);
  ASSERT_NE(receiverPort, 0);

  struct Case {
    Bytes data;
    Text to;
  };
  // A 0-byte datagram still names its sender.
  const Case cases[] = {{"hello", kLoopback}, {"by name", "localhost"}, {Bytes(), kLoopback}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(sender.SendTo(c.data, c.to, receiverPort), static_cast<int>(c.data.size()));
    Text address = "stale";
    std::uint16_t port = 1;
    EXPECT_EQ(receiver.ReceiveFrom(address, port, 2), c.data);
    EXPECT_EQ(address, kLoopback);
    EXPECT_EQ(port, senderPort);
  }
}

TEST_F(TcpSocketTest, ReceiveFromLeavesItsOutputsAloneOnATimeOut) {
  TcpSocket receiver;
  ASSERT_NE(BindDatagram(receiver), 0);
  Text address = "kept";
  std::uint16_t port = 7;
  const auto start = Clock::now();
  EXPECT_EQ(receiver.ReceiveFrom(address, port, 1), Bytes());
  EXPECT_LT(SecondsSince(start), 5.0);
  EXPECT_EQ(address, "kept");
  EXPECT_EQ(port, 7);
}

TEST_F(TcpSocketTest, EnableBroadcastTwiceSucceedsTwice) {
  TcpSocket socket;
  ASSERT_TRUE(socket.Create(true));
  EXPECT_TRUE(socket.EnableBroadcast());
  EXPECT_TRUE(socket.EnableBroadcast());
}

// An object that holds no socket (0, new or closed; -1, a failed Create) fails
// every operation at once and keeps its value.
TEST_F(TcpSocketTest, ObjectWithoutASocketFailsEveryOperationAtOnce) {
  TcpSocket listener;
  std::uint16_t port = 0;
  ASSERT_TRUE(ListenOnLoopback(listener, port));
  for (const SocketHandle dead : {kNoSocket, kFailedSocket}) {
    SCOPED_TRACE(dead);
    TcpSocket socket;
    EXPECT_EQ(socket.Handle(dead), dead);
    TcpSocket target;
    const std::uint16_t targetPort = BindDatagram(target);
    const SocketHandle targetHandle = target.Handle();
    Bytes data = "stale";
    Text address = "stale";
    std::uint16_t outPort = 1;

    const auto start = Clock::now();
    EXPECT_FALSE(socket.Send("x", 2));
    EXPECT_FALSE(socket.Receive(data, 2));
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(socket.Bind(0));
    EXPECT_FALSE(socket.Listen());
    EXPECT_FALSE(socket.Connect(kLoopback, port));
    EXPECT_FALSE(socket.Accept(target));
    EXPECT_EQ(target.Handle(), targetHandle);
    EXPECT_EQ(socket.SendTo("x", kLoopback, targetPort), -1);
    EXPECT_EQ(socket.ReceiveFrom(address, outPort, 2), Bytes());
    EXPECT_EQ(address, "");
    EXPECT_EQ(outPort, 0);
    address = "stale";
    EXPECT_FALSE(socket.BoundAddress(address, outPort));
    EXPECT_EQ(address, "");
    EXPECT_FALSE(socket.PeerAddress(address, outPort));
    EXPECT_FALSE(socket.EnableBroadcast());
    EXPECT_LT(SecondsSince(start), 1.0);

    socket.Close();
    EXPECT_EQ(socket.Handle(), dead);  // Close leaves -1 as it is
  }
}

TEST_F(TcpSocketTest, AcceptOnAClosedListenerFailsAsFinal) {
  TcpSocket listener, target;
  std::uint16_t port = 0;
  ASSERT_TRUE(ListenOnLoopback(listener, port));
  listener.Close();
  EXPECT_FALSE(listener.Accept(target));
  EXPECT_FALSE(TcpSocket::IsTransientAcceptError(listener.LastError()));
  EXPECT_EQ(target.Handle(), kNoSocket);
}

TEST_F(TcpSocketTest, ShutdownFailsLaterCallsButLeavesTheHandleOwned) {
  LoopbackPair pair;
  ASSERT_TRUE(ConnectPair(pair));
  const SocketHandle handle = pair.Server.Handle();
  TcpSocket::Shutdown(handle);
  EXPECT_EQ(pair.Server.Handle(), handle);
  Bytes data;
  const auto start = Clock::now();
  EXPECT_FALSE(pair.Server.Receive(data, 2));
  EXPECT_FALSE(pair.Server.Send("x", 2));
  EXPECT_LT(SecondsSince(start), 1.5);
  // The peer sees the connection end.
  EXPECT_FALSE(pair.Client.Receive(data, 2));
}

}  // namespace
}  // namespace lumivo
