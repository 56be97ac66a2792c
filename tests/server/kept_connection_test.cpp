// Kept connections on the real server over loopback: while sharing, one connection
// carries request after request (pipelined ones too) and closes when idle; idle ones
// give their slots up to newcomers; with sharing off, one request per connection.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "server/file_server_fixture.h"
#include "server/kept_connection.h"

namespace lumivo {
namespace {

const Text kCloseLine = "Connection: close\r\n";

// The header without its Date line, which two answers may give different seconds.
Text Undated(Text header) {
  const std::size_t at = header.find("\r\nDate: ");
  if (at != Text::npos) header.erase(at, header.find("\r\n", at + 2) - at);
  return header;
}

struct Reply {
  Text header;  // empty when no whole answer came
  Bytes body;
};

// The Content-Length of a header; 0 without one.
std::size_t LengthOf(const Text& header) {
  const std::size_t at = header.find("\r\nContent-Length: ");
  return at == Text::npos ? 0 : std::stoul(header.substr(at + 18));
}

// Takes one answer from the front of buffer, receiving more from client as needed:
// its header and the body it announces (none for a HEAD request's answer).
Reply NextReply(TcpSocket& client, Bytes& buffer, bool head = false) {
  Bytes piece;
  std::size_t end;
  while ((end = buffer.find("\r\n\r\n")) == Bytes::npos) {
    if (!client.Receive(piece, 10)) return {};
    buffer += piece;
  }
  Reply reply{buffer.substr(0, end + 4), {}};
  const std::size_t length = head ? 0 : LengthOf(reply.header);
  while (buffer.size() < end + 4 + length) {
    if (!client.Receive(piece, 10)) return {};
    buffer += piece;
  }
  reply.body = buffer.substr(end + 4, length);
  buffer.erase(0, end + 4 + length);
  return reply;
}

bool HasLine(const Text& header, const Text& line) { return header.find("\r\n" + line) != Text::npos; }

class KeptConnectionTest : public FileServerTest {
 protected:
  void SetUp() override {
    FileServerTest::SetUp();
    tree_.Write("a.txt", Pattern(300, 1));
    tree_.Write("big.bin", Pattern(100000, 2));
    tree_.Write("folder/b.txt", Pattern(20, 3));
    server_->SetListFolders(true);
  }

  // Whether client's connection was closed by the server (bounded wait).
  static bool ClosedByServer(TcpSocket& client, Bytes* extra = nullptr) {
    bool closed = false;
    Bytes rest = ReceiveUntilClosed(client, 20, &closed);
    if (extra) *extra = rest;
    return closed;
  }
};

TEST_F(KeptConnectionTest, ThreeRequestsOnOneConnectionGetThreeAnswers) {
  auto client = ConnectClient(port_);
  ASSERT_TRUE(client);
  struct Step {
    Bytes request;
    Bytes body;
    bool last;
  };
  const std::vector<Step> steps = {
      {Get("/page.htm"), page_, false},
      {Get("/big.bin"), Pattern(100000, 2), false},
      {Get("/a.txt", "Connection: close\r\n"), Pattern(300, 1), true},
  };
  Bytes buffer;
  for (const Step& step : steps) {
    ASSERT_TRUE(client->Send(step.request));
    const Reply reply = NextReply(*client, buffer);
    ASSERT_EQ(reply.header.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply.header;
    EXPECT_EQ(reply.body, step.body);
    // Only the last answer says how the connection ends; the others name none.
    EXPECT_EQ(HasLine(reply.header, kCloseLine), step.last) << reply.header;
    EXPECT_EQ(reply.header.find("Connection:"), step.last ? reply.header.find(kCloseLine) : Text::npos);
  }
  Bytes extra;
  EXPECT_TRUE(ClosedByServer(*client, &extra));
  EXPECT_EQ(buffer + extra, "");
  // One client log line for the connection, one request log line per request.
  EXPECT_EQ(window_.ClientLog().size(), 1u);
  EXPECT_EQ(window_.RequestLog().size(), 3u);
}

TEST_F(KeptConnectionTest, PipelinedRequestsInOneSendAreAnsweredInOrder) {
  auto client = ConnectClient(port_);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->Send(Get("/a.txt") + "HEAD /page.htm HTTP/1.1\r\nHost: x\r\n\r\n" +
                           Get("/folder/b.txt", "Connection: close\r\n")));
  Bytes buffer;
  const Reply first = NextReply(*client, buffer);
  const Reply second = NextReply(*client, buffer, true);
  const Reply third = NextReply(*client, buffer);
  EXPECT_EQ(first.body, Pattern(300, 1));
  EXPECT_FALSE(HasLine(first.header, kCloseLine));
  EXPECT_EQ(LengthOf(second.header), kPageSize);
  EXPECT_FALSE(HasLine(second.header, kCloseLine));
  EXPECT_EQ(third.body, Pattern(20, 3));
  EXPECT_TRUE(HasLine(third.header, kCloseLine));
  Bytes extra;
  EXPECT_TRUE(ClosedByServer(*client, &extra));
  EXPECT_EQ(buffer + extra, "");
  // Each request is logged as it came, without the bytes of the next.
  const std::vector<Text> log = window_.RequestLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], Get("/a.txt"));
  EXPECT_EQ(log[2], Get("/folder/b.txt", "Connection: close\r\n"));
}

TEST_F(KeptConnectionTest, IdleConnectionIsClosedAfterItsTime) {
  auto client = ConnectClient(port_);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->Send(Get("/a.txt")));
  Bytes buffer;
  const Reply reply = NextReply(*client, buffer);
  EXPECT_EQ(reply.body, Pattern(300, 1));
  EXPECT_FALSE(HasLine(reply.header, kCloseLine));
  EXPECT_EQ(server_->ConnectionsInService(), 1);
  // Nothing more is sent: the server closes without a word, and frees the slot.
  Bytes extra;
  EXPECT_TRUE(ClosedByServer(*client, &extra));
  EXPECT_EQ(extra, "");
  EXPECT_TRUE(AllReleased());
}

// Each case ends the connection after its answer: the pipelined request behind it
// is never answered, and the answer says Connection: close.
TEST_F(KeptConnectionTest, RequestsThatEndTheConnection) {
  struct Case {
    const char* what;
    Bytes request;
    const char* status;
  };
  const std::vector<Case> cases = {
      {"client asks to close", Get("/a.txt", "Connection: keep-alive, Close\r\n"), "200"},
      {"HTTP/1.0 by default", "GET /a.txt HTTP/1.0\r\n\r\n", "200"},
      {"another method", "POST /a.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nab", "405"},
      {"a body not here whole", Get("/a.txt", "Content-Length: 500\r\n"), "200"},
      {"a chunked body", Get("/a.txt", "Transfer-Encoding: chunked\r\n") + "0\r\n\r\n", "200"},
      {"a request that is cut", "GET /" + Text(9000, 'x') + " HTTP/1.1\r\n\r\n", "404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto client = ConnectClient(port_);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->Send(c.request + Get("/page.htm")));
    Bytes buffer;
    const Reply reply = NextReply(*client, buffer);
    EXPECT_EQ(reply.header.substr(9, 3), c.status) << reply.header;
    EXPECT_TRUE(HasLine(reply.header, kCloseLine)) << reply.header;
    Bytes extra;
    EXPECT_TRUE(ClosedByServer(*client, &extra));
    EXPECT_EQ(buffer + extra, "");
  }
}

TEST_F(KeptConnectionTest, BodyThatCameWholeAndHttp10KeepAliveGoOn) {
  auto client = ConnectClient(port_);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->Send(Get("/a.txt", "Content-Length: 3\r\n") + "abc" +
                           "GET /page.htm HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n" +
                           Get("/folder/b.txt", "Connection: close\r\n")));
  Bytes buffer;
  const Reply first = NextReply(*client, buffer);
  const Reply second = NextReply(*client, buffer);
  const Reply third = NextReply(*client, buffer);
  EXPECT_EQ(first.body, Pattern(300, 1));
  EXPECT_EQ(first.header.find("Connection:"), Text::npos);
  // An HTTP/1.0 client keeps the connection only when told so.
  EXPECT_EQ(second.body, page_);
  EXPECT_TRUE(HasLine(second.header, "Connection: keep-alive\r\n")) << second.header;
  EXPECT_EQ(third.body, Pattern(20, 3));
  EXPECT_TRUE(HasLine(third.header, kCloseLine));
}

TEST_F(KeptConnectionTest, AConnectionCarriesABoundedNumberOfRequests) {
  auto client = ConnectClient(port_);
  ASSERT_TRUE(client);
  Bytes requests;
  for (int n = 0; n < kRequestsPerConnection + 1; ++n) requests += Get("/folder/b.txt");
  ASSERT_TRUE(client->Send(requests));
  Bytes buffer;
  for (int n = 1; n <= kRequestsPerConnection; ++n) {
    const Reply reply = NextReply(*client, buffer);
    ASSERT_EQ(reply.body, Pattern(20, 3)) << n;
    ASSERT_EQ(HasLine(reply.header, kCloseLine), n == kRequestsPerConnection) << n;
  }
  Bytes extra;
  EXPECT_TRUE(ClosedByServer(*client, &extra));
  EXPECT_EQ(buffer + extra, "");
}

// Kept answers are the answers of one request per connection without their Connection
// line: each target's answer with sharing on, then again with it off.
TEST_F(KeptConnectionTest, KeptAnswersDifferOnlyByTheConnectionLine) {
  const std::vector<Bytes> requests = {
      Get("/page.htm"),  Get("/missing.txt"), Get("/folder"),
      Get("/a.txt", "Range: bytes=10-19\r\n"), Get("/a.txt", "Range: bytes=900-\r\n"),
      "HEAD /a.txt HTTP/1.1\r\nHost: x\r\n\r\n",
  };
  std::vector<Text> kept;
  {
    auto client = ConnectClient(port_);
    ASSERT_TRUE(client);
    Bytes buffer;
    for (const Bytes& request : requests) {
      ASSERT_TRUE(client->Send(request));
      kept.push_back(Undated(NextReply(*client, buffer, request.rfind("HEAD", 0) == 0).header));
    }
  }
  server_->SetListFolders(false);
  for (std::size_t n = 0; n < requests.size(); ++n) {
    SCOPED_TRACE(requests[n]);
    const Bytes alone = Fetch(requests[n]);
    const Text header = Undated(alone.substr(0, alone.find("\r\n\r\n") + 4));
    Text withoutClose = header;
    const std::size_t at = withoutClose.find("\r\n" + kCloseLine);
    ASSERT_NE(at, Text::npos) << header;
    withoutClose.erase(at + 2, kCloseLine.size());
    EXPECT_EQ(kept[n], withoutClose);
  }
}

TEST_F(KeptConnectionTest, SharingOffClosesAfterOneAnswer) {
  server_->SetListFolders(false);
  auto client = ConnectClient(port_);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->Send(Get("/a.txt") + Get("/page.htm")));
  Bytes all;
  ASSERT_TRUE(ClosedByServer(*client, &all));
  const std::size_t end = all.find("\r\n\r\n");
  ASSERT_NE(end, Bytes::npos);
  EXPECT_TRUE(HasLine(all.substr(0, end + 4), kCloseLine));
  EXPECT_EQ(all.substr(end + 4), Pattern(300, 1));  // one answer, nothing after it
  // The request log shows what came as it came, the second request with it.
  ASSERT_EQ(window_.RequestLog().size(), 1u);
  EXPECT_EQ(window_.RequestLog()[0], Get("/a.txt") + Get("/page.htm"));
}

// Idle kept connections hold every slot but the waiter's: each newcomer is served,
// never answered busy, and takes the slot of an idle connection, which is closed.
TEST_F(KeptConnectionTest, IdleKeptConnectionsGiveTheirSlotsToNewcomers) {
  const int idle = server_->PoolSize() - 1;
  std::vector<std::unique_ptr<TcpSocket>> clients;
  for (int n = 0; n < idle; ++n) {
    clients.push_back(ConnectClient(port_));
    ASSERT_TRUE(clients.back()) << n;
    ASSERT_TRUE(clients.back()->Send(Get("/folder/b.txt")));
  }
  for (auto& client : clients) {
    Bytes buffer;
    ASSERT_EQ(NextReply(*client, buffer).body, Pattern(20, 3));
  }
  // Every slot but the waiter's holds an idle kept connection now, unless some timed
  // out on a slow machine: newcomers fill those first, and the last few meet a full pool.
  // Each stays open, idle too, so the next meets a full pool again.
  const int newcomers = idle - server_->ConnectionsInService() + 3;
  for (int n = 0; n < newcomers; ++n) {
    clients.push_back(ConnectClient(port_));
    ASSERT_TRUE(clients.back()) << n;
    ASSERT_TRUE(clients.back()->Send(Get("/a.txt")));
    Bytes buffer;
    const Reply reply = NextReply(*clients.back(), buffer);
    EXPECT_EQ(reply.header.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply.header;
    EXPECT_EQ(reply.body, Pattern(300, 1));
  }
  EXPECT_LE(server_->ConnectionsInService(), idle);
}

}  // namespace
}  // namespace lumivo
