// The server answering real requests over loopback from files in a temporary
// web root, checked byte for byte on the wire.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "server/send_body.h"
#include "server/serve_file.h"
#include "server/server_fixture.h"
#include "support/blocked_thread.h"
#include "support/locked_file.h"
#include "support/memory_window.h"
#include "support/pinned_clock_fixture.h"
#include "support/temp_tree_fixture.h"

namespace lumivo {
namespace {

// The pinned clock holds this time, so every answer's Date header equals kDateLine and whole
// responses can be compared as exact strings; the two values must change together.
const UtcTime kPinnedTime{2025, 12, 9, 2, 14, 3, 7};
const Text kDateLine = "Date: Tue, 09 Dec 2025 14:03:07 GMT\r\n";
// Every expected answer carries this header right after the status line and before the date line;
// the order matters because answers are compared byte for byte.
const Text kServerLine = "Server: MorvexServer/1.0\r\n";
// 文件不存在 / 服务器内部错误
const Text kNotFound = "HTTP/1.1 404 Object Not Found\r\n" + kServerLine + kDateLine +
                       "Connection: close\r\nContent-Length: 10\r\nContent-Type: text/html\r\n\r\n"
                       "\xCE\xC4\xBC\xFE\xB2\xBB\xB4\xE6\xD4\xDA";
// Both error answers put Connection before Content-Length and Content-Type, unlike OkHeader. The
// body's byte count, 10 above and 14 here, must equal the stated Content-Length for the comparison
// to hold.
const Text kServerError = "HTTP/1.1 500 Error\r\n" + kServerLine + kDateLine +
                          "Connection: close\r\nContent-Length: 14\r\nContent-Type: text/html\r\n\r\n"
                          "\xB7\xFE\xCE\xF1\xC6\xF7\xC4\xDA\xB2\xBF\xB4\xED\xCE\xF3";

// Exact 200 header the server writes for a whole file, e.g. OkHeader(9, "text/html") for
// "<p>hi</p>". The length is 64-bit so sizes past 4 GiB print whole.
Text OkHeader(std::int64_t length, const Text& type) {
  return "HTTP/1.1 200 OK\r\n" + kServerLine + kDateLine + "Content-Length: " + std::to_string(length) +
         "\r\nContent-Type: " + type + "\r\nAccept-Ranges: bytes\r\nCache-control: private\r\nConnection: close\r\n\r\n";
}

// Models only open-ended ranges "bytes=start-", answered from start to the last byte. With start 1
// and total 1000, Content-Length is 999 and Content-Range reads bytes 1-999/1000; start must be
// below total.
Text PartialHeader(std::int64_t start, std::int64_t total, const Text& type) {
  return "HTTP/1.1 206 Partial Content\r\n" + kServerLine + kDateLine + "Content-Length: " +
         std::to_string(total - start) + "\r\nContent-Range: bytes " + std::to_string(start) + "-" +
         std::to_string(total - 1) + "/" + std::to_string(total) + "\r\nContent-Type: " + type +
         "\r\nAccept-Ranges: bytes\r\nCache-control: private\r\nConnection: close\r\n\r\n";
}

Text RangeRefused(std::int64_t total) {
  return "HTTP/1.1 416 Range Not Satisfiable\r\n" + kServerLine + kDateLine +
         "Connection: close\r\nContent-Range: bytes */" + std::to_string(total) + "\r\nContent-Length: 0\r\n\r\n";
}

// Redirect for a folder asked without its trailing slash; location is the path with the slash
// added, so "/docs" gives "/docs/".
Text Moved(const Text& location) {
  return "HTTP/1.1 301 Moved Permanently\r\n" + kServerLine + kDateLine + "Connection: close\r\nLocation: " +
         location + "\r\nContent-Length: 0\r\n\r\n";
}

// Extra headers must each end in CRLF; they go before the blank line that ends the request.
Text Get(const Text& target, const Text& headers = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

// Content of n bytes that shows where every byte came from.
Bytes Pattern(std::size_t n) {
  // Every byte is overwritten below, so the zero fill never reaches a file.
  Bytes bytes(n, '\0');
  // 7 and 26 share no factor, so 7i mod 26 runs through all letters every 26 bytes, and i/26
  // shifts each block by one: i=0 gives 'a', i=1 'h', i=26 gives 183 mod 26 = 1, 'b'. A dropped,
  // repeated or shifted block therefore changes the bytes.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return bytes;
}

// Each test gets a fresh server on a free loopback port that serves the temporary tree. server_ is
// declared after the clock, network, tree and window, so it is built after them and destroyed
// before them.
class ServeFileTest : public ::testing::Test {
 protected:
  // Networking starts before any socket is made. The pool, slot lock and responses are built
  // before Start, and the port and web root are typed into the window before it. A Start control
  // left disabled afterward shows the server is listening.
  void SetUp() override {
    network_.Start();
    server_ = std::make_unique<Server>(window_, ServeFile);
    server_->BuildPool();
    server_->CreateSlotLock();
    server_->BuildResponses();
    port_ = FreePort();
    window_.TypePort(std::to_string(port_));
    window_.TypeWebRoot(tree_.Root());
    server_->Start();
    ASSERT_FALSE(window_.StartEnabled());
  }

  // Waiting for the Start control to come back on lets the server finish stopping before it is
  // destroyed.
  void TearDown() override {
    server_->Stop();
    EXPECT_TRUE(window_.WaitStartEnabled(true, kPatience));
    server_.reset();
  }

  // Sends request whole and returns everything the server sent until it closed.
  Bytes Ask(const Bytes& request) {
    auto client = ConnectClient(port_);
    // Failures come back as text that no expected answer equals, so the failing EXPECT_EQ shows
    // which step went wrong.
    if (!client) return "no connection";
    // An empty request sends nothing and leaves a silent connection.
    if (!request.empty() && !client->Send(request)) return "send failed";
    bool closed = false;
    Bytes answer = ReceiveUntilClosed(*client, 30, &closed);
    // An answer the server never closed is marked, so a stalled response cannot match.
    if (!closed) return "not closed: " + answer;
    return answer;
  }

  // Waits until every connection was released.
  bool AllReleased() {
    // Polled, because a worker may release its connection only just after the client has seen the
    // close.
    return Eventually([this] { return server_->ConnectionsInService() == 0; });
  }

  // Declared first, so the pinned time is in place before the server is made.
  PinnedClock clock_{kPinnedTime};
  WinsockInit network_;
  TempTree tree_;
  MemoryWindow window_;
  std::unique_ptr<Server> server_;
  std::uint16_t port_ = 0;
};

TEST_F(ServeFileTest, AnswersEachSituationWithItsBytes) {
  const Bytes thousand = Pattern(1000);
  tree_.Write("data.bin", thousand);
  tree_.Write("empty.txt", "");
  tree_.Write("page.htm", "<p>hi</p>");
  tree_.Write("app.js", "export {};");
  tree_.Write("style.CSS", "p{}");
  tree_.Write("index.htm", "home");
  tree_.MakeFolder("sub");
  tree_.MakeFolder("docs");
  tree_.Write("docs/index.html", "docs home");
  tree_.Write("a b.txt", "spaced");

  struct Case {
    const char* what;
    Bytes request;
    Bytes expected;
  };
  // Traced cases: "/a+b.txt" reaches "a b.txt" and the query "?v=3" is dropped. Both a literal and
  // a %2e-encoded climb out of the root get 404, although data.bin exists there. A range on an
  // empty file gets a plain 200, not 416. HEAD of a missing file gets the 404 header alone, while
  // POST and a lower-case "get" get no bytes at all, only the close.
  const Case cases[] = {
      {"a file", Get("/page.htm"), OkHeader(9, "text/html") + "<p>hi</p>"},
      {"the default document", Get("/"), OkHeader(4, "text/html") + "home"},
      {"an empty file", Get("/empty.txt"), OkHeader(0, "text/plain")},
      {"a binary file", Get("/data.bin"), OkHeader(1000, "application/octet-stream") + thousand},
      {"an upper-case extension", Get("/style.CSS"), OkHeader(3, "text/css") + "p{}"},
      {"a query string", Get("/app.js?v=3"), OkHeader(10, "text/javascript") + "export {};"},
      {"plus as space", Get("/a+b.txt"), OkHeader(6, "text/plain") + "spaced"},
      {"a missing file", Get("/missing.htm"), kNotFound},
      {"a folder without its slash", Get("/docs"), Moved("/docs/")},
      {"a folder's index.html", Get("/docs/"), OkHeader(9, "text/html") + "docs home"},
      {"a folder without an index page", Get("/sub/"), kNotFound},
      {"a step out of the root", Get("/../data.bin"), kNotFound},
      {"an encoded step out", Get("/sub/%2e%2e/%2e%2e/data.bin"), kNotFound},
      {"a range from 1", Get("/data.bin", "Range: bytes=1-\r\n"),
       PartialHeader(1, 1000, "application/octet-stream") + thousand.substr(1)},
      {"a range from 0", Get("/data.bin", "Range: bytes=0-\r\n"),
       PartialHeader(0, 1000, "application/octet-stream") + thousand},
      {"a range from the last byte", Get("/data.bin", "Range: bytes=999-\r\n"),
       PartialHeader(999, 1000, "application/octet-stream") + thousand.substr(999)},
      {"a range at the length", Get("/data.bin", "Range: bytes=1000-\r\n"), RangeRefused(1000)},
      {"a range past the length", Get("/data.bin", "Range: bytes=1001-\r\n"), RangeRefused(1000)},
      {"a range on an empty file", Get("/empty.txt", "Range: bytes=0-\r\n"), OkHeader(0, "text/plain")},
      {"HEAD of a file", "HEAD /page.htm HTTP/1.1\r\n\r\n", OkHeader(9, "text/html")},
      {"HEAD of a missing file", "HEAD /missing.htm HTTP/1.1\r\n\r\n", kNotFound.substr(0, kNotFound.find("\r\n\r\n") + 4)},
      {"another method", "POST /page.htm HTTP/1.1\r\nContent-Length: 0\r\n\r\n", ""},
      {"a lower-case get", "get /page.htm HTTP/1.1\r\n\r\n", ""},
      {"a request line without its line end", "GET /page.htm HTTP/1.1", kNotFound},
      {"a request cut by a zero byte", Bytes("GET /page.htm HTTP/1.1\0\r\n\r\n", 27), kNotFound},
  };
  // Each case uses its own connection, since the server closes after every answer.
  for (const Case& c : cases) {
    EXPECT_EQ(Ask(c.request), c.expected) << c.what;
  }
  EXPECT_TRUE(AllReleased());
}

TEST_F(ServeFileTest, LogsEachRequestAsReceivedAndEachClient) {
  tree_.Write("page.htm", "x");
  // The zero byte comes after the blank line: 26 request bytes, the zero, then "tail", 31 in all.
  // The log keeps only the 26 before the zero.
  const Bytes withZero("GET /page.htm HTTP/1.1\r\n\r\n\0tail", 31);
  Ask(Get("/page.htm"));
  Ask("PUT /page.htm HTTP/1.1\r\n\r\n");
  Ask(withZero);
  // The PUT is logged although it gets no answer.
  const std::vector<Text> expected = {Get("/page.htm"), "PUT /page.htm HTTP/1.1\r\n\r\n", "GET /page.htm HTTP/1.1\r\n\r\n"};
  EXPECT_EQ(window_.RequestLog(), expected);
  // 客户来自:
  ASSERT_EQ(window_.ClientLog().size(), 3u);
  // Each client line starts with a fixed byte prefix followed by the loopback address and the
  // client's port, and ends in CRLF.
  for (const Text& line : window_.ClientLog()) {
    EXPECT_EQ(line.rfind("\xBF\xCD\xBB\xA7\xC0\xB4\xD7\xD4:127.0.0.1:", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  }
}

TEST_F(ServeFileTest, ReadsOnlyWhatTheFirstReceiveDelivers) {
  tree_.Write("page.htm", "x");
  auto client = ConnectClient(port_);
  ASSERT_TRUE(client);
  // The request is cut inside "HTTP", so the first receive cannot hold a line end.
  ASSERT_TRUE(client->Send("GET /page.htm HT"));
  // The rest goes only once the server has logged its one receive.
  ASSERT_TRUE(window_.WaitRequestLog(1, kPatience));
  EXPECT_EQ(window_.RequestLog(), std::vector<Text>{"GET /page.htm HT"});
  client->Send("TP/1.1\r\n\r\n");
  // The first piece holds no line end, so no target can be found in it.
  EXPECT_EQ(ReceiveUntilClosed(*client, 10), kNotFound);
}

TEST_F(ServeFileTest, SilentClientIsClosedWithoutReplyAfterTenSeconds) {
  auto client = ConnectClient(port_);
  ASSERT_TRUE(client);
  const auto start = std::chrono::steady_clock::now();
  bool closed = false;
  // The 20-second limit is above the server's wait, so the close must come from the server.
  EXPECT_EQ(ReceiveUntilClosed(*client, 20, &closed), "");
  EXPECT_TRUE(closed);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A close well before ten seconds fails this; the half second allows for timer slack.
  EXPECT_GE(seconds, 9.5);
  // The client is logged on accept even though no request ever came.
  EXPECT_EQ(window_.ClientLog().size(), 1u);
  EXPECT_TRUE(window_.RequestLog().empty());
}

TEST_F(ServeFileTest, ClientLeavingDuringTheBodyFreesTheSlot) {
  // 8 MiB is far more than one receive takes, so the server is still sending when the client goes.
  tree_.Write("big.bin", Pattern(8 * 1024 * 1024));
  tree_.Write("small.txt", "small");
  {
    auto client = ConnectClient(port_);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->Send(Get("/big.bin")));
    Bytes part;
    ASSERT_TRUE(client->Receive(part, 10));
  }  // gone after the first piece
  EXPECT_TRUE(AllReleased());
  // A later request succeeding shows the worker and its slot came back.
  EXPECT_EQ(Ask(Get("/small.txt")), OkHeader(5, "text/plain") + "small");
}

TEST_F(ServeFileTest, FileThatCannotBeOpenedGetsServerError) {
  tree_.Write("locked.htm", "secret");
  LockedFile lock;
  // Skipped where the lock cannot stop this process from opening the file.
  if (!lock.Lock(tree_.PathOf("locked.htm"))) GTEST_SKIP() << "this process can read any file";
  EXPECT_EQ(Ask(Get("/locked.htm")), kServerError);
  // A range request on the same file also gets 500, not 206 or 416.
  EXPECT_EQ(Ask(Get("/locked.htm", "Range: bytes=1-\r\n")), kServerError);
}

TEST_F(ServeFileTest, StartsAgainOnTheSamePortRightAfterServing) {
  tree_.Write("page.htm", "x");
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(Ask(Get("/page.htm")), OkHeader(1, "text/html") + "x") << round;
    // After Stop the Start control is enabled again; one still enabled after Start means the port
    // could not be bound again.
    server_->Stop();
    ASSERT_TRUE(window_.WaitStartEnabled(true, kPatience));
    server_->Start();
    ASSERT_FALSE(window_.StartEnabled()) << "round " << round << " could not bind again";
  }
  // No message was raised in any round.
  EXPECT_TRUE(window_.Messages().empty());
}

TEST_F(ServeFileTest, RequestBytesArrivingAfterTheFirstReceiveDoNotCutTheAnswer) {
  const Bytes content = Pattern(4 * 1024 * 1024);
  tree_.Write("big.bin", content);
  auto client = ConnectClient(port_);
  ASSERT_TRUE(client);
  // Only the request line goes first; once it is logged, the server has done its one receive.
  ASSERT_TRUE(client->Send("GET /big.bin HTTP/1.1\r\n"));
  ASSERT_TRUE(window_.WaitRequestLog(1, kPatience));
  // The rest of the headers, which the one Receive never reads.
  ASSERT_TRUE(client->Send("X-Later: 1\r\n\r\n"));
  // The worker has answered what fits and waits: for room on the connection, or for
  // the client to close once all is sent. Reading only now lets the close come while
  // answer bytes are still unread here.
  ASSERT_TRUE(WaitUntilBlockedIn(BlockingCall::Transfer));
  bool closed = false;
  const Bytes got = ReceiveUntilClosed(*client, 30, &closed);
  EXPECT_TRUE(closed);
  // Sizes are compared first, and equality through EXPECT_TRUE, so a mismatch reports lengths
  // instead of printing megabytes.
  EXPECT_EQ(got.size(), OkHeader(static_cast<std::int64_t>(content.size()), "application/octet-stream").size() +
                            content.size());
  EXPECT_TRUE(got == OkHeader(static_cast<std::int64_t>(content.size()), "application/octet-stream") + content);
}

TEST_F(ServeFileTest, SendsTheBodyInPiecesAcrossChunkBoundaries) {
  // Sizes sit one byte either side of 8000 and just past 16000, so bodies end just before, on and
  // after those boundaries.
  for (std::size_t size : {std::size_t{7999}, std::size_t{8000}, std::size_t{8001}, std::size_t{16001}}) {
    const Bytes content = Pattern(size);
    tree_.Write("f.bin", content);
    EXPECT_EQ(Ask(Get("/f.bin")), OkHeader(static_cast<std::int64_t>(size), "application/octet-stream") + content)
        << size;
  }
}

TEST_F(ServeFileTest, EverySizeAndRangeArrivesByteForByte) {
  // Around the sizes where the body stops going out in one send with its header,
  // and where a long body's pieces end.
  const std::int64_t one = kOneSendBody;
  // The first four sizes bracket kOneSendBody. 3 * kBodyPiece + 7 gives three full pieces and a
  // 7-byte tail.
  const std::int64_t sizes[] = {1, one - 1, one, one + 1, 3 * kBodyPiece + 7};
  for (const std::int64_t size : sizes) {
    const Bytes content = Pattern(static_cast<std::size_t>(size));
    tree_.Write("f.bin", content);
    // size - one is negative for small sizes, and kBodyPiece ± 1 can pass the end; the next line
    // drops both. For size 1 only start 0 is left, tried several times.
    const std::int64_t starts[] = {0, 1, size / 2, size - one, kBodyPiece - 1, kBodyPiece + 1, size - 1};
    for (const std::int64_t start : starts) {
      if (start < 0 || start >= size) continue;
      SCOPED_TRACE("size " + std::to_string(size) + ", from " + std::to_string(start));
      // Start 0 sends no Range header, so the plain 200 is expected.
      const Bytes expected = start == 0 ? OkHeader(size, "application/octet-stream") + content
                                        : PartialHeader(start, size, "application/octet-stream") +
                                              content.substr(static_cast<std::size_t>(start));
      const Text range = start == 0 ? "" : "Range: bytes=" + std::to_string(start) + "-\r\n";
      const Bytes got = Ask(Get("/f.bin", range));
      EXPECT_EQ(got.size(), expected.size());
      EXPECT_TRUE(got == expected);
    }
  }
  EXPECT_TRUE(AllReleased());
}

TEST_F(ServeFileTest, WholeRequestFreesItsWorkerWhileTheClientKeepsItsEndOpen) {
  tree_.Write("page.htm", "x");
  auto client = ConnectClient(port_);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->Send(Get("/page.htm")));
  bool closed = false;
  EXPECT_EQ(ReceiveUntilClosed(*client, 10, &closed), OkHeader(1, "text/html") + "x");
  EXPECT_TRUE(closed);
  // The client has not closed its end; the worker does not wait for it.
  EXPECT_TRUE(AllReleased());
  // The client still holds a valid handle: the server closed its side without waiting for the
  // client's.
  EXPECT_TRUE(client->Handle() != kNoSocket);
}

TEST_F(ServeFileTest, RequestAnnouncingMoreBytesIsNotCutWhenTheyComeLater) {
  const Bytes content = Pattern(2 * 1024 * 1024);
  tree_.Write("big.bin", content);
  const Bytes expected = OkHeader(static_cast<std::int64_t>(content.size()), "application/octet-stream") + content;
  struct Case {
    const char* what;
    Bytes first;
    Bytes later;
  };
  const Case cases[] = {
      {"a body announced by its length", Get("/big.bin", "Content-Length: 5\r\n"), "hello"},
      {"a chunked body", Get("/big.bin", "transfer-encoding: chunked\r\n"), "5\r\nhello\r\n0\r\n\r\n"},
      {"bytes after the header", Get("/big.bin") + "GET", " /again HTTP/1.1\r\n\r\n"},
  };
  std::size_t asked = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto client = ConnectClient(port_);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->Send(c.first));
    // The request log grows by one per case, so the count carries across loop rounds.
    ASSERT_TRUE(window_.WaitRequestLog(++asked, kPatience));
    // Arrives after the server took the request and while it sends the answer.
    ASSERT_TRUE(client->Send(c.later));
    // The pause lets the later bytes reach the server while it is still sending, which is the case
    // under test.
    std::this_thread::sleep_for(500ms);
    bool closed = false;
    const Bytes got = ReceiveUntilClosed(*client, 30, &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
  }
}

TEST_F(ServeFileTest, FilesBeyondFourGigabytesKeepSixtyFourBitLengthsAndOffsets) {
  // The mark, 4 GiB + 500, lies past the 32-bit range: an offset cut to 32 bits would read from
  // byte 500 instead.
  const std::uint64_t size = 5ull << 30;  // sparse: takes no room on disk
  const std::uint64_t mark = (1ull << 32) + 500;
  {
    std::ofstream out(tree_.PathOf("huge.bin"), std::ios::binary);
    ASSERT_TRUE(out);
  }
  std::error_code error;
  // resize_file extends the empty file with zeros up to 5 GiB.
  std::filesystem::resize_file(tree_.PathOf("huge.bin"), size, error);
  if (error) GTEST_SKIP() << "no room for a sparse 5 GiB file: " << error.message();
  {
    // Opened for reading and writing so that writing the mark does not truncate the file.
    std::fstream out(tree_.PathOf("huge.bin"), std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(mark));
    out.write("MARK", 4);
    ASSERT_TRUE(out);
  }
  // HEAD checks the 64-bit Content-Length without sending 5 GiB.
  EXPECT_EQ(Ask("HEAD /huge.bin HTTP/1.1\r\n\r\n"), OkHeader(static_cast<std::int64_t>(size), "application/octet-stream"));

  auto client = ConnectClient(port_);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->Send(Get("/huge.bin", "Range: bytes=" + std::to_string(mark) + "-\r\n")));
  const Text header = PartialHeader(static_cast<std::int64_t>(mark), static_cast<std::int64_t>(size),
                                    "application/octet-stream");
  Bytes got;
  Bytes part;
  while (got.size() < header.size() + 4 && client->Receive(part, 10)) got += part;
  // "MARK" right after the header shows the server started reading at the full 64-bit offset.
  EXPECT_EQ(got.substr(0, header.size() + 4), header + "MARK");
}

}  // namespace
}  // namespace lumivo
