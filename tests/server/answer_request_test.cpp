// The server answering real requests over loopback from files in a temporary
// web root, checked byte for byte on the wire.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "http/content_types.h"
#include "server/client_sockets.h"
#include "server/send_body.h"
#include "server/answer_request.h"
#include "server/server_fixture.h"
#include "support/blocked_thread.h"
#include "support/locked_file.h"
#include "support/memory_window.h"
#include "support/pinned_clock_fixture.h"
#include "support/temp_tree_fixture.h"

namespace lumivo {
namespace {

const UtcTime kPinnedTime{2025, 12, 9, 2, 14, 3, 7};
const Text kDateLine = "Date: Tue, 09 Dec 2025 14:03:07 GMT\r\n";
const Text kServerLine = "Server: MorvexServer/1.0\r\n";
// 文件不存在 / 服务器内部错误
const Text kNotFound = "HTTP/1.1 404 Object Not Found\r\n" + kServerLine + kDateLine +
                       "Connection: close\r\nContent-Length: 10\r\nContent-Type: text/html\r\n\r\n"
                       "\xCE\xC4\xBC\xFE\xB2\xBB\xB4\xE6\xD4\xDA";
const Text kServerError = "HTTP/1.1 500 Error\r\n" + kServerLine + kDateLine +
                          "Connection: close\r\nContent-Length: 14\r\nContent-Type: text/html\r\n\r\n"
                          "\xB7\xFE\xCE\xF1\xC6\xF7\xC4\xDA\xB2\xBF\xB4\xED\xCE\xF3";

// 403 禁止访问 / 405 不支持此请求方法
const Text kForbidden = "HTTP/1.1 403 Forbidden\r\n" + kServerLine + kDateLine +
                        "Connection: close\r\nContent-Length: 8\r\nContent-Type: text/html\r\n\r\n"
                        "\xBD\xFB\xD6\xB9\xB7\xC3\xCE\xCA";
const Text kMethodNotAllowed = "HTTP/1.1 405 Method Not Allowed\r\n" + kServerLine + kDateLine +
                               "Connection: close\r\nAllow: GET, HEAD\r\nContent-Length: 16\r\n"
                               "Content-Type: text/html\r\n\r\n"
                               "\xB2\xBB\xD6\xA7\xB3\xD6\xB4\xCB\xC7\xEB\xC7\xF3\xB7\xBD\xB7\xA8";

// Every file the tests write was last changed at this time: Tue, 14 Nov 2023 22:13:20 GMT.
constexpr std::int64_t kFileSeconds = 1700000000;
const Text kFileDate = "Tue, 14 Nov 2023 22:13:20 GMT";

Text Hex(std::int64_t value) {
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(value));
  return buffer;
}

// The strong tag of a test file of length bytes: its size and its time.
Text TagOf(std::int64_t length) { return "\"" + Hex(length) + "-6553f100-0\""; }

Text ValidatorLines(std::int64_t length) {
  return "Last-Modified: " + kFileDate + "\r\nETag: " + TagOf(length) + "\r\n";
}

Text OkHeader(std::int64_t length, const Text& type) {
  return "HTTP/1.1 200 OK\r\n" + kServerLine + kDateLine + "Content-Length: " + std::to_string(length) +
         "\r\nContent-Type: " + type + "\r\nAccept-Ranges: bytes\r\n" + ValidatorLines(length) +
         "Cache-control: private\r\nConnection: close\r\n\r\n";
}

Text NotModified(std::int64_t length) {
  return "HTTP/1.1 304 Not Modified\r\n" + kServerLine + kDateLine + ValidatorLines(length) +
         "Cache-control: private\r\nConnection: close\r\n\r\n";
}

// The 206 header for bytes first to last (the file's end when last is -1) of total.
Text PartialHeader(std::int64_t first, std::int64_t total, const Text& type, std::int64_t last = -1) {
  if (last < 0) last = total - 1;
  return "HTTP/1.1 206 Partial Content\r\n" + kServerLine + kDateLine + "Content-Length: " +
         std::to_string(last - first + 1) + "\r\nContent-Range: bytes " + std::to_string(first) + "-" +
         std::to_string(last) + "/" + std::to_string(total) + "\r\nContent-Type: " + type +
         "\r\nAccept-Ranges: bytes\r\n" + ValidatorLines(total) + "Cache-control: private\r\nConnection: close\r\n\r\n";
}

Text RangeRefused(std::int64_t total) {
  return "HTTP/1.1 416 Range Not Satisfiable\r\n" + kServerLine + kDateLine +
         "Connection: close\r\nContent-Range: bytes */" + std::to_string(total) + "\r\nContent-Length: 0\r\n\r\n";
}

Text Moved(const Text& location) {
  return "HTTP/1.1 301 Moved Permanently\r\n" + kServerLine + kDateLine + "Connection: close\r\nLocation: " +
         location + "\r\nContent-Length: 0\r\n\r\n";
}

Text Get(const Text& target, const Text& headers = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

// Content of n bytes that shows where every byte came from.
Bytes Pattern(std::size_t n) {
  Bytes bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return bytes;
}

class AnswerRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    network_.Start();
    server_ = std::make_unique<Server>(window_, AnswerRequest);
    server_->Prepare();
    port_ = FreePort();
    server_->Start({std::to_string(port_), tree_.Root()});
    ASSERT_TRUE(server_->Serving());
  }

  void TearDown() override {
    server_->Stop();
    EXPECT_TRUE(window_.WaitServing(false, kPatience));
    server_.reset();
  }

  // Sends request whole and returns everything the server sent until it closed.
  Bytes Ask(const Bytes& request) {
    auto client = ConnectClient(port_);
    if (!client) return "no connection";
    if (!request.empty() && !client->Send(request)) return "send failed";
    bool closed = false;
    Bytes answer = ReceiveUntilClosed(*client, 30, &closed);
    if (!closed) return "not closed: " + answer;
    return answer;
  }

  // Sends request in pieces; before each next piece, waits until the server has
  // received everything sent so far, so that each piece is a receive of its own.
  // Returns everything the server sent until it closed.
  Bytes AskInPieces(const std::vector<Bytes>& pieces) {
    auto client = ConnectClient(port_);
    if (!client) return "no connection";
    for (std::size_t n = 0; n < pieces.size(); ++n) {
      if (n > 0 && !Eventually([this] { return ServerHasReadAll(); })) return "the server never read piece " + std::to_string(n);
      if (!client->Send(pieces[n])) return "send failed";
    }
    bool closed = false;
    Bytes answer = ReceiveUntilClosed(*client, 30, &closed);
    if (!closed) return "not closed: " + answer;
    return answer;
  }

  // True when a worker holds a connection with nothing left unread on it.
  bool ServerHasReadAll() {
    for (int slot = 1; slot <= server_->PoolSize(); ++slot) {
      const SocketHandle handle = server_->SlotSocket(slot);
      if (handle != kNoSocket) return UnreadBytes(handle) == 0;
    }
    return false;
  }

  // Writes a file of the web root, dated kFileSeconds.
  void Write(const std::string& relative, const std::string& content) {
    tree_.Write(relative, content);
    tree_.SetModified(relative, kFileSeconds);
  }

  // Waits until every connection was released.
  bool AllReleased() {
    return Eventually([this] { return server_->ConnectionsInService() == 0; });
  }

  PinnedClock clock_{kPinnedTime};
  WinsockInit network_;
  TempTree tree_;
  MemoryWindow window_;
  std::unique_ptr<Server> server_;
  std::uint16_t port_ = 0;
};

TEST_F(AnswerRequestTest, AnswersEachSituationWithItsBytes) {
  const Bytes thousand = Pattern(1000);
  Write("data.bin", thousand);
  Write("empty.txt", "");
  Write("page.htm", "<p>hi</p>");
  Write("app.js", "export {};");
  Write("style.CSS", "p{}");
  Write("index.htm", "home");
  tree_.MakeFolder("sub");
  tree_.MakeFolder("docs");
  Write("docs/index.html", "docs home");
  tree_.MakeFolder("my dir");
  Write("a b.txt", "spaced");

  struct Case {
    const char* what;
    Bytes request;
    Bytes expected;
  };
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
      {"a folder with a raw space, without its slash", Get("/my dir"), Moved("/my%20dir/")},
      {"a folder after a run of slashes", Get("//docs?a=\\b c"), Moved("/docs/?a=%5Cb%20c")},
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
      {"the first two bytes", Get("/data.bin", "Range: bytes=0-1\r\n"),
       PartialHeader(0, 1000, "application/octet-stream", 1) + thousand.substr(0, 2)},
      {"a segment", Get("/data.bin", "Range: bytes=100-199\r\n"),
       PartialHeader(100, 1000, "application/octet-stream", 199) + thousand.substr(100, 100)},
      {"an end past the file", Get("/data.bin", "Range: bytes=900-5000\r\n"),
       PartialHeader(900, 1000, "application/octet-stream") + thousand.substr(900)},
      {"the last bytes", Get("/data.bin", "Range: bytes=-300\r\n"),
       PartialHeader(700, 1000, "application/octet-stream") + thousand.substr(700)},
      {"more last bytes than the file has", Get("/data.bin", "Range: bytes=-5000\r\n"),
       PartialHeader(0, 1000, "application/octet-stream") + thousand},
      {"a segment past the end", Get("/data.bin", "Range: bytes=1000-1999\r\n"), RangeRefused(1000)},
      {"no last bytes", Get("/data.bin", "Range: bytes=-0\r\n"), RangeRefused(1000)},
      {"a malformed range", Get("/data.bin", "Range: bytes=abc\r\n"), OkHeader(1000, "application/octet-stream") + thousand},
      {"several ranges", Get("/data.bin", "Range: bytes=0-1,5-6\r\n"),
       OkHeader(1000, "application/octet-stream") + thousand},
      {"a header that only ends in Range", Get("/data.bin", "X-Range: bytes=5-\r\n"),
       OkHeader(1000, "application/octet-stream") + thousand},
      {"HEAD of a segment", "HEAD /data.bin HTTP/1.1\r\nRange: bytes=100-199\r\n\r\n",
       PartialHeader(100, 1000, "application/octet-stream", 199)},
      {"HEAD of a range past the end", "HEAD /data.bin HTTP/1.1\r\nRange: bytes=2000-\r\n\r\n", RangeRefused(1000)},
      {"HEAD of a file", "HEAD /page.htm HTTP/1.1\r\n\r\n", OkHeader(9, "text/html")},
      {"HEAD of a missing file", "HEAD /missing.htm HTTP/1.1\r\n\r\n", kNotFound.substr(0, kNotFound.find("\r\n\r\n") + 4)},
      {"a form's post", "POST /page.htm HTTP/1.1\r\nContent-Length: 0\r\n\r\n", kMethodNotAllowed},
      {"a lower-case get", "get /page.htm HTTP/1.1\r\n\r\n", kMethodNotAllowed},
      {"options for the server", "OPTIONS * HTTP/1.1\r\nHost: h\r\n\r\n", kMethodNotAllowed},
      {"a delete", "DELETE /page.htm HTTP/1.0\r\n\r\n", kMethodNotAllowed},
      {"a method that begins with GET", "GETX /page.htm HTTP/1.1\r\n\r\n", kMethodNotAllowed},
      {"a method without a version", "PUT /page.htm\r\n\r\n", ""},
      {"bytes that are no request", "\x16\x03\x01\x02\x00\x01\x00\x01\xFC\x03\x03\r\n\r\n", ""},
      {"an absolute target", "GET http://127.0.0.1:80/page.htm HTTP/1.1\r\n\r\n", OkHeader(9, "text/html") + "<p>hi</p>"},
      {"an absolute target in capitals, with a query", "GET HTTP://Host/page.htm?x=1 HTTP/1.1\r\n\r\n",
       OkHeader(9, "text/html") + "<p>hi</p>"},
      {"an absolute target of the host alone", "GET http://127.0.0.1 HTTP/1.1\r\n\r\n", OkHeader(4, "text/html") + "home"},
      {"an absolute target stepping out", "GET http://h/../data.bin HTTP/1.1\r\n\r\n", kNotFound},
      {"line ends without CR", "GET /page.htm HTTP/1.1\nHost: h\nRange: bytes=1-\n\n",
       PartialHeader(1, 9, "text/html") + "p>hi</p>"},
      {"a HEAD without CR", "HEAD /page.htm HTTP/1.0\n\n", OkHeader(9, "text/html")},
      {"a request cut by a zero byte", Bytes("GET /page.htm HTTP/1.1\0\r\n\r\n", 27), kNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ask(c.request), c.expected) << c.what;
  }
  EXPECT_TRUE(AllReleased());
}

// answer as it comes while the private address is on: its header ends with the
// line that keeps the address from other sites.
Bytes Private(const Bytes& answer) {
  Bytes out = answer;
  const std::size_t end = out.find("\r\n\r\n");
  if (end != Bytes::npos) out.insert(end + 2, "Referrer-Policy: no-referrer\r\n");
  return out;
}

// The hrefs of a page, in order.
std::vector<Text> Links(const Bytes& page) {
  std::vector<Text> links;
  const Text start = "href=\"";
  for (std::size_t at = page.find(start); at != Text::npos; at = page.find(start, at)) {
    at += start.size();
    links.push_back(page.substr(at, page.find('"', at) - at));
  }
  return links;
}

TEST_F(AnswerRequestTest, PrivateAddressServesOnlyUnderItsKeyAndOutsideItAsAMissingFile) {
  const Bytes thousand = Pattern(1000);
  Write("data.bin", thousand);
  Write("page.htm", "<p>hi</p>");
  Write("index.htm", "home");
  Write("docs/a.txt", "aa");
  server_->SetListFolders(true);
  // Listing keeps connections open: each request says it is its connection's last,
  // so that its answer is the one a connection of one request gets.
  const auto ask = [this](const Bytes& request) {
    const std::size_t line = request.find("\r\n");
    return Ask(request.substr(0, line + 2) + "Connection: close\r\n" + request.substr(line + 2));
  };
  const Text key = "k7m2xq9vd3hnpr4t";
  const Text k = "/" + key;
  server_->SetAddressKey(std::make_shared<const Text>(key));

  const Bytes notFound = Private(kNotFound);
  struct Case {
    const char* what;
    Bytes request;
    Bytes expected;
  };
  const Case cases[] = {
      // Nothing outside the key tells a stranger that anything is there.
      {"the root", Get("/"), notFound},
      {"a file", Get("/page.htm"), notFound},
      {"a folder", Get("/docs/"), notFound},
      {"a folder without its slash", Get("/docs"), notFound},
      {"a wrong key", Get("/k7m2xq9vd3hnpr5t/page.htm"), notFound},
      {"the key but its last character", Get(k.substr(0, k.size() - 1) + "/page.htm"), notFound},
      {"a segment the key begins", Get(k + "x/page.htm"), notFound},
      {"the key with more after it", Get(k + "x"), notFound},
      {"the key in capitals", Get("/K7M2XQ9VD3HNPR4T/page.htm"), notFound},
      {"the key escaped", Get("/%6B7m2xq9vd3hnpr4t/page.htm"), notFound},
      {"a HEAD without the key", "HEAD /page.htm HTTP/1.1\r\n\r\n", notFound.substr(0, notFound.find("\r\n\r\n") + 4)},
      {"a missing file under the key", Get(k + "/missing.htm"), notFound},
      // Under it, everything as without it.
      {"a file under the key", Get(k + "/page.htm"), Private(OkHeader(9, "text/html") + "<p>hi</p>")},
      {"the default document", Get(k + "/"), Private(OkHeader(4, "text/html") + "home")},
      {"a range", Get(k + "/data.bin", "Range: bytes=100-199\r\n"),
       Private(PartialHeader(100, 1000, "application/octet-stream", 199) + thousand.substr(100, 100))},
      {"a copy the client holds", Get(k + "/page.htm", "If-None-Match: " + TagOf(9) + "\r\n"), Private(NotModified(9))},
      {"a folder without its slash under the key", Get(k + "/docs?x=1"), Private(Moved(k + "/docs/?x=1"))},
      {"the key without its slash", Get(k), Private(Moved(k + "/"))},
      {"the key without its slash, with a query", Get(k + "?a=1"), Private(Moved(k + "/?a=1"))},
      {"an absolute target under the key", "GET http://h" + k + "/page.htm HTTP/1.1\r\n\r\n",
       Private(OkHeader(9, "text/html") + "<p>hi</p>")},
      {"a step out of the key", Get(k + "/../page.htm"), notFound},
      {"another method", "POST " + k + "/page.htm HTTP/1.1\r\nContent-Length: 0\r\n\r\n", Private(kMethodNotAllowed)},
  };
  for (const Case& c : cases) EXPECT_EQ(ask(c.request), c.expected) << c.what;

  // The listing's links are relative, so they stay under the key ("../" is the key's
  // own folder, fetched above), and each fetches its entry.
  const Bytes listing = ask(Get(k + "/docs/"));
  const std::size_t bodyAt = listing.find("\r\n\r\n");
  ASSERT_NE(bodyAt, Bytes::npos);
  EXPECT_EQ(listing.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << listing;
  EXPECT_NE(listing.substr(0, bodyAt + 2).find("\r\nReferrer-Policy: no-referrer\r\n"), Bytes::npos);
  std::vector<Text> entries;
  for (const Text& link : Links(listing.substr(bodyAt))) {
    EXPECT_TRUE(link[0] != '/' && link.find(':') == Text::npos) << link;  // relative: below the key
    // The page's own controls and save links carry a query or a fragment.
    if (link.find_first_of("?#") == Text::npos) entries.push_back(link);
  }
  EXPECT_EQ(entries, (std::vector<Text>{"../", "a.txt"}));
  EXPECT_NE(ask(Get(k + "/docs/a.txt?download")).find("\r\nContent-Disposition: attachment; "), Bytes::npos);
  EXPECT_NE(ask(Get(k + "/docs/?zip")).find("\r\nContent-Type: application/zip\r\n"), Bytes::npos);
  EXPECT_EQ(ask(Get(k + "/docs/a.txt")), Private(OkHeader(2, "text/plain") + "aa"));

  // A new key: the old one opens nothing from the next request on.
  const Text next = "/23456789abcdefgh";
  server_->SetAddressKey(std::make_shared<const Text>(next.substr(1)));
  EXPECT_EQ(ask(Get(k + "/page.htm")), notFound);
  EXPECT_EQ(ask(Get(next + "/page.htm")), Private(OkHeader(9, "text/html") + "<p>hi</p>"));
  // A key that could not be made lets nothing in.
  server_->SetAddressKey(std::make_shared<const Text>());
  EXPECT_EQ(ask(Get("/page.htm")), notFound);
  EXPECT_EQ(ask(Get("//page.htm")), notFound);
  // Off: the plain address serves again, byte for byte as before, and the key's is missing.
  server_->SetAddressKey(nullptr);
  EXPECT_EQ(ask(Get("/page.htm")), OkHeader(9, "text/html") + "<p>hi</p>");
  EXPECT_EQ(ask(Get(k + "/page.htm")), kNotFound);
  EXPECT_TRUE(AllReleased());
}

TEST_F(AnswerRequestTest, LogsEachRequestAsReceivedAndEachClient) {
  Write("page.htm", "x");
  const Bytes withZero("GET /page.htm HTTP/1.1\r\n\r\n\0tail", 31);
  Ask(Get("/page.htm"));
  Ask("PUT /page.htm HTTP/1.1\r\n\r\n");
  Ask(withZero);
  const std::vector<Text> expected = {Get("/page.htm"), "PUT /page.htm HTTP/1.1\r\n\r\n", "GET /page.htm HTTP/1.1\r\n\r\n"};
  EXPECT_EQ(window_.RequestLog(), expected);
  // 客户来自:
  ASSERT_EQ(window_.ClientLog().size(), 3u);
  for (const Text& line : window_.ClientLog()) {
    EXPECT_EQ(line.rfind("\xBF\xCD\xBB\xA7\xC0\xB4\xD7\xD4:127.0.0.1:", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  }
}

TEST_F(AnswerRequestTest, RequestEndedWithoutItsBlankLineIsAnsweredOnWhatCame) {
  Write("page.htm", "x");
  const struct {
    const char* what;
    Bytes request;
    Bytes expected;
  } cases[] = {
      {"a request line without its line end", "GET /page.htm HTTP/1.1", kNotFound},
      {"headers without the blank line", "GET /page.htm HTTP/1.1\r\nHost: h\r\n", OkHeader(1, "text/html") + "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto client = ConnectClient(port_);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->Send(c.request));
    ASSERT_TRUE(client->FinishSending());  // no more comes: the server answers what it has
    bool closed = false;
    EXPECT_EQ(ReceiveUntilClosed(*client, 30, &closed), c.expected);
    EXPECT_TRUE(closed);
  }
}

TEST_F(AnswerRequestTest, RequestArrivingInPiecesIsAnsweredWhole) {
  // A long Chinese path as a browser escapes it, and a long query: the request line
  // alone fills more than one segment of some networks.
  const Text folder = "\xE4\xB8\xAD\xE6\x96\x87\xE7\x9B\xAE\xE5\xBD\x95";  // 中文目录
  const Text escapedFolder = "%E4%B8%AD%E6%96%87%E7%9B%AE%E5%BD%95";
  Text path, target;
  for (int depth = 0; depth < 6; ++depth) {
    path += folder + "/";
    target += "/" + escapedFolder;
    tree_.MakeFolder(path);
  }
  const Bytes content = Pattern(100000);
  Write(path + "v.mp4", content);
  target += "/v.mp4?t=" + Text(1300, 'a');
  const Bytes line = "GET " + target + " HTTP/1.1\r\n";
  ASSERT_GT(line.size(), 1500u);
  const Bytes headers = "Host: 127.0.0.1\r\nUser-Agent: test\r\n";
  const Bytes range = "Range: bytes=1000-1999\r\n";
  const Bytes whole = OkHeader(100000, "video/mp4") + content;
  const Bytes segment = PartialHeader(1000, 100000, "video/mp4", 1999) + content.substr(1000, 1000);

  const struct {
    const char* what;
    std::vector<Bytes> pieces;
    Bytes expected;
  } cases[] = {
      {"inside the method", {"GE", line.substr(2) + headers + "\r\n"}, whole},
      {"inside the target", {line.substr(0, 700), line.substr(700) + headers + "\r\n"}, whole},
      {"inside an escape", {line.substr(0, 6), line.substr(6) + headers + "\r\n"}, whole},
      {"line and headers apart", {line, headers + "\r\n"}, whole},
      {"inside a header", {line + headers + "Range: byt", "es=1000-1999\r\n\r\n"}, segment},
      {"before the blank line", {line + headers + range, "\r\n"}, segment},
      {"inside the blank line", {line + headers + range + "\r", "\n"}, segment},
      {"a resumed download's range in the second piece", {line, headers + range + "\r\n"}, segment},
      {"many pieces", {"G", "ET ", line.substr(4, 900), line.substr(904), headers, range, "\r\n"}, segment},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes got = AskInPieces(c.pieces);
    EXPECT_EQ(got.size(), c.expected.size());
    EXPECT_TRUE(got == c.expected) << got.substr(0, 300);
  }
  EXPECT_TRUE(AllReleased());
}

TEST_F(AnswerRequestTest, HeaderLongerThanTheRequestLimitIsJudgedOnItsFirstBytes) {
  Write("page.htm", "x");
  // The header never ends within the limit; what came by then is answered.
  const Bytes line = "GET /page.htm HTTP/1.1\r\n";
  const Bytes padding = "X-Padding: " + Text(5000, 'p');
  EXPECT_EQ(AskInPieces({line + padding, padding, padding + "\r\n\r\n"}), OkHeader(1, "text/html") + "x");
  ASSERT_EQ(window_.RequestLog().size(), 1u);
  EXPECT_EQ(window_.RequestLog()[0], (line + padding + padding).substr(0, kReceiveLimit));
}

TEST_F(AnswerRequestTest, SilentClientIsClosedWithoutReplyAfterTenSeconds) {
  auto client = ConnectClient(port_);
  ASSERT_TRUE(client);
  const auto start = std::chrono::steady_clock::now();
  bool closed = false;
  EXPECT_EQ(ReceiveUntilClosed(*client, 20, &closed), "");
  EXPECT_TRUE(closed);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 9.5);
  EXPECT_EQ(window_.ClientLog().size(), 1u);
  EXPECT_TRUE(window_.RequestLog().empty());
}

TEST_F(AnswerRequestTest, ClientLeavingDuringTheBodyFreesTheSlot) {
  Write("big.bin", Pattern(8 * 1024 * 1024));
  Write("small.txt", "small");
  {
    auto client = ConnectClient(port_);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->Send(Get("/big.bin")));
    Bytes part;
    ASSERT_TRUE(client->Receive(part, 10));
  }  // gone after the first piece
  EXPECT_TRUE(AllReleased());
  EXPECT_EQ(Ask(Get("/small.txt")), OkHeader(5, "text/plain") + "small");
}

TEST_F(AnswerRequestTest, FileThatCannotBeOpenedGetsForbiddenOrServerError) {
  Write("locked.htm", "secret");
  LockedFile lock;
  if (!lock.Lock(tree_.PathOf("locked.htm"))) GTEST_SKIP() << "this process can read any file";
  // A file this user may not read is forbidden; one another program holds is a passing fault.
  const Text expected = kLockDeniesPermission ? kForbidden : kServerError;
  EXPECT_EQ(Ask(Get("/locked.htm")), expected);
  EXPECT_EQ(Ask(Get("/locked.htm", "Range: bytes=1-\r\n")), expected);
  EXPECT_EQ(Ask("HEAD /locked.htm HTTP/1.1\r\n\r\n"), expected.substr(0, expected.find("\r\n\r\n") + 4));
}

TEST_F(AnswerRequestTest, ConditionalRequestsAnswerWithNotModifiedOrTheChangedFile) {
  const Bytes thousand = Pattern(1000);
  Write("data.bin", thousand);
  const Text tag = TagOf(1000);
  const Text type = "application/octet-stream";
  const Bytes whole = OkHeader(1000, type) + thousand;
  const Bytes segment = PartialHeader(100, 1000, type, 199) + thousand.substr(100, 100);
  const Text range = "Range: bytes=100-199\r\n";
  const struct {
    const char* what;
    Text headers;
    Bytes expected;
  } cases[] = {
      {"no condition", "", whole},
      {"the client's tag", "If-None-Match: " + tag + "\r\n", NotModified(1000)},
      {"the tag among others", "If-None-Match: \"x\", W/" + tag + ", \"y\"\r\n", NotModified(1000)},
      {"any tag", "If-None-Match: *\r\n", NotModified(1000)},
      {"another tag", "If-None-Match: \"3e8-6553f100-1\"\r\n", whole},
      {"the modification date", "If-Modified-Since: " + kFileDate + "\r\n", NotModified(1000)},
      {"a later date in the old form", "If-Modified-Since: Wednesday, 15-Nov-23 00:00:00 GMT\r\n", NotModified(1000)},
      {"an earlier date", "If-Modified-Since: Tue, 14 Nov 2023 22:13:19 GMT\r\n", whole},
      {"a date that is none", "If-Modified-Since: yesterday\r\n", whole},
      {"another tag with a matching date", "If-None-Match: \"other\"\r\nIf-Modified-Since: " + kFileDate + "\r\n", whole},
      {"a range of this version by tag", range + "If-Range: " + tag + "\r\n", segment},
      {"a range of this version by date", range + "If-Range: " + kFileDate + "\r\n", segment},
      {"a range of another version", range + "If-Range: \"3e8-6553f0ff-0\"\r\n", whole},
      {"a range of another date", range + "If-Range: Tue, 14 Nov 2023 22:13:21 GMT\r\n", whole},
      {"a range vouched for by a weak tag", range + "If-Range: W/" + tag + "\r\n", whole},
      {"a range the client holds", range + "If-None-Match: " + tag + "\r\n", NotModified(1000)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Ask(Get("/data.bin", c.headers)), c.expected) << c.what;
  }
  EXPECT_EQ(Ask("HEAD /data.bin HTTP/1.1\r\nIf-None-Match: " + tag + "\r\n\r\n"), NotModified(1000));

  // The file changes: its old tag no longer holds, and a resume gets the new file whole.
  const Bytes changed(1000, 'z');
  tree_.Write("data.bin", changed);
  tree_.SetModified("data.bin", kFileSeconds + 60);
  const Bytes answer = Ask(Get("/data.bin", range + "If-Range: " + tag + "\r\n"));
  EXPECT_EQ(answer.substr(0, 17), "HTTP/1.1 200 OK\r\n");
  EXPECT_TRUE(answer.size() > 1000 && answer.substr(answer.size() - 1000) == changed);
  EXPECT_EQ(Ask(Get("/data.bin", "If-None-Match: " + tag + "\r\n")).substr(0, 17), "HTTP/1.1 200 OK\r\n");
}

TEST_F(AnswerRequestTest, RequestWithBareLineEndsIsAnsweredAtOnce) {
  Write("page.htm", "x");
  auto client = ConnectClient(port_);
  ASSERT_TRUE(client);
  const auto start = std::chrono::steady_clock::now();
  // As typed into a terminal: the client keeps its end open.
  ASSERT_TRUE(client->Send("GET /page.htm HTTP/1.0\nHost: h\n\n"));
  bool closed = false;
  EXPECT_EQ(ReceiveUntilClosed(*client, 20, &closed), OkHeader(1, "text/html") + "x");
  EXPECT_TRUE(closed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(kRequestTimeLimit - 1));  // not waited out
  EXPECT_EQ(window_.RequestLog(), std::vector<Text>{"GET /page.htm HTTP/1.0\nHost: h\n\n"});
}

TEST_F(AnswerRequestTest, PlusNamesItselfFirstAndASpaceOnlyWhenNoSuchNameExists) {
  Write("plus-only/a+b.txt", "plus");
  Write("space-only/a b.txt", "space");
  Write("both/a+b.txt", "plus");
  Write("both/a b.txt", "space");
  Write("C++ \xE7\xAC\x94\xE8\xAE\xB0/index.htm", "notes");  // C++ 笔记
  struct Case {
    const char* what;
    Text target;
    Bytes expected;
  };
  const Case cases[] = {
      {"a+b.txt only", "/plus-only/a+b.txt", OkHeader(4, "text/plain") + "plus"},
      {"a b.txt only", "/space-only/a+b.txt", OkHeader(5, "text/plain") + "space"},
      {"both", "/both/a+b.txt", OkHeader(4, "text/plain") + "plus"},
      {"both, the space asked for", "/both/a%20b.txt", OkHeader(5, "text/plain") + "space"},
      {"neither", "/plus-only/c++.txt", kNotFound},
      {"a folder without its slash", "/C++%20%E7%AC%94%E8%AE%B0", Moved("/C++%20%E7%AC%94%E8%AE%B0/")},
      {"the folder's index", "/C++%20%E7%AC%94%E8%AE%B0/", OkHeader(5, "text/html") + "notes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ask(Get(c.target)), c.expected) << c.what;
  }
}

// Names sent as raw UTF-8 bytes reach the same files as their escaped forms, whatever
// the count of bytes above 7F before the space that ends the target.
TEST_F(AnswerRequestTest, RawUtf8TargetsReachTheFilesTheirEscapesReach) {
  const struct {
    const char* name;   // UTF-8, as stored and as sent raw
    const char* escaped;
  } cases[] = {
      {"\xE4\xB8\xAD", "%E4%B8%AD"},                                           // 中
      {"\xE4\xB8\xAD\xE6\x96\x87", "%E4%B8%AD%E6%96%87"},                         // 中文
      {"a\xE4\xB8\xAD", "a%E4%B8%AD"},                                         // a中
      {"\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", "%E4%B8%AD%E6%96%87%E5%AD%97"},       // 中文字
      {"\xE2\x82\xAC", "%E2%82%AC"},                                           // €
      {"a\xE2\x82\xAC", "a%E2%82%AC"},                                         // a€
      {"\xC3\xBC\xE4\xB8\xAD", "%C3%BC%E4%B8%AD"},                               // ü中
      {"\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97.3gp", "%E4%B8%AD%E6%96%87%E5%AD%97.3gp"},  // 中文字.3gp
  };
  for (const auto& c : cases) {
    Write(c.name, c.name);
  }
  for (const auto& c : cases) {
    const Text name = c.name;
    const Text type = name.size() > 4 && name.substr(name.size() - 4) == ".3gp" ? "video/3gpp" : "application/octet-stream";
    const Bytes expected = OkHeader(static_cast<std::int64_t>(name.size()), type) + name;
    EXPECT_EQ(Ask(Get("/" + name)), expected) << "raw " << c.escaped;
    EXPECT_EQ(Ask(Get(Text("/") + c.escaped)), expected) << "escaped " << c.escaped;
  }
  EXPECT_EQ(Ask(Get("/\xE4\xB8\xAD\xE6\x96")), kNotFound);  // a name cut inside a character
  EXPECT_TRUE(AllReleased());
}

// An attacker guesses an unlinked name a character at a time with every wildcard the
// Windows lookup knows, plain and escaped. Every guess gets the same 404, so none
// tells more than the last and the guessing never gets past the first character.
TEST_F(AnswerRequestTest, WildcardGuessesAreAllAnsweredNotFound) {
  Write("private-salaries-2026.xlsx", "secret");
  Write("sub/index.htm", "sub");
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789-.";
  // Each of * ? < > " once ("?" only escaped: plain, it starts the query), and an escaped star.
  const Text wildcards[] = {"*", "%2A", "%3F", "<", ">", "\""};
  std::string known;  // the start of a name the answers gave away
  bool learned = true;
  while (learned && known.size() < 40) {
    learned = false;
    for (std::size_t i = 0; i < alphabet.size() && !learned; ++i) {
      for (const Text& wildcard : wildcards) {
        const Text guess = "/" + known + alphabet[i] + wildcard;
        if (Ask(Get(guess)) != kNotFound) {
          ADD_FAILURE() << guess << " was answered otherwise than a missing file";
          known += alphabet[i];
          learned = true;
          break;
        }
      }
    }
  }
  EXPECT_EQ(known, "");
  // The names are there to be found when asked for as they are.
  EXPECT_EQ(Ask(Get("/private-salaries-2026.xlsx")), OkHeader(6, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet") + "secret");
  EXPECT_EQ(Ask(Get("/sub")), Moved("/sub/"));
}

TEST_F(AnswerRequestTest, StartsAgainOnTheSamePortRightAfterServing) {
  Write("page.htm", "x");
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(Ask(Get("/page.htm")), OkHeader(1, "text/html") + "x") << round;
    server_->Stop();
    ASSERT_TRUE(window_.WaitServing(false, kPatience));
    server_->Start({std::to_string(port_), tree_.Root()});
    ASSERT_TRUE(server_->Serving()) << "round " << round << " could not bind again";
  }
  EXPECT_TRUE(window_.Messages().empty());
}

TEST_F(AnswerRequestTest, RequestWhoseHeaderEndsInALaterPieceGetsALongAnswerWhole) {
  const Bytes content = Pattern(4 * 1024 * 1024);
  Write("big.bin", content);
  const Bytes expected = OkHeader(static_cast<std::int64_t>(content.size()), "application/octet-stream") + content;
  const Bytes got = AskInPieces({"GET /big.bin HTTP/1.1\r\n", "X-Later: 1\r\n\r\n"});
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
  EXPECT_EQ(window_.RequestLog(), std::vector<Text>{"GET /big.bin HTTP/1.1\r\nX-Later: 1\r\n\r\n"});
}

TEST_F(AnswerRequestTest, TextFilesCarryTheirCharset) {
  const Text utf8 = "\xE4\xBD\xA0\xE5\xA5\xBD";  // 你好
  const Text gbk = "\xC4\xE3\xBA\xC3";
  // A UTF-8 character standing across the end of the bytes judged.
  const Bytes longUtf8 = Text(kCharsetSample - 1, 'a') + utf8;
  const struct {
    const char* name;
    Bytes content;
    Text type;
  } cases[] = {
      {"u.txt", "hi " + utf8, "text/plain; charset=utf-8"},
      {"u.htm", "<p>" + utf8 + "</p>", "text/html; charset=utf-8"},
      {"bom.css", "\xEF\xBB\xBFp{}", "text/css; charset=utf-8"},
      {"u.csv", "name\n" + utf8 + "\n", "text/csv; charset=utf-8"},
      {"long.txt", longUtf8, "text/plain; charset=utf-8"},
      {"g.htm", "<p>" + gbk + "</p>", "text/html"},
      {"a.txt", "plain", "text/plain"},
      {"u.bin", utf8, "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.name, c.content);
    const auto size = static_cast<std::int64_t>(c.content.size());
    const Bytes got = Ask(Get(Text("/") + c.name));
    EXPECT_EQ(got.substr(0, got.size() - c.content.size()), OkHeader(size, c.type));
    EXPECT_TRUE(got.size() >= c.content.size() && got.substr(got.size() - c.content.size()) == c.content);
    // The bytes judged are read again for the body, also when only a part goes out.
    EXPECT_EQ(Ask(Get(Text("/") + c.name, "Range: bytes=1-\r\n")),
              PartialHeader(1, size, c.type) + c.content.substr(1));
  }
}

TEST_F(AnswerRequestTest, SendsTheBodyInPiecesAcrossChunkBoundaries) {
  for (std::size_t size : {std::size_t{7999}, std::size_t{8000}, std::size_t{8001}, std::size_t{16001}}) {
    const Bytes content = Pattern(size);
    Write("f.bin", content);
    EXPECT_EQ(Ask(Get("/f.bin")), OkHeader(static_cast<std::int64_t>(size), "application/octet-stream") + content)
        << size;
  }
}

TEST_F(AnswerRequestTest, EverySizeAndRangeArrivesByteForByte) {
  // Around the sizes where the body stops going out in one send with its header,
  // and where a long body's pieces end.
  const std::int64_t one = kOneSendBody;
  const std::int64_t sizes[] = {1, one - 1, one, one + 1, 3 * kBodyPiece + 7};
  for (const std::int64_t size : sizes) {
    const Bytes content = Pattern(static_cast<std::size_t>(size));
    Write("f.bin", content);
    const std::int64_t starts[] = {0, 1, size / 2, size - one, kBodyPiece - 1, kBodyPiece + 1, size - 1};
    for (const std::int64_t start : starts) {
      if (start < 0 || start >= size) continue;
      SCOPED_TRACE("size " + std::to_string(size) + ", from " + std::to_string(start));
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

TEST_F(AnswerRequestTest, WholeRequestFreesItsWorkerWhileTheClientKeepsItsEndOpen) {
  Write("page.htm", "x");
  auto client = ConnectClient(port_);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->Send(Get("/page.htm")));
  bool closed = false;
  EXPECT_EQ(ReceiveUntilClosed(*client, 10, &closed), OkHeader(1, "text/html") + "x");
  EXPECT_TRUE(closed);
  // The client has not closed its end; the worker does not wait for it.
  EXPECT_TRUE(AllReleased());
  EXPECT_TRUE(client->Handle() != kNoSocket);
}

TEST_F(AnswerRequestTest, RequestAnnouncingMoreBytesIsNotCutWhenTheyComeLater) {
  const Bytes content = Pattern(2 * 1024 * 1024);
  Write("big.bin", content);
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
    ASSERT_TRUE(window_.WaitRequestLog(++asked, kPatience));
    // Arrives after the server took the request and while it sends the answer.
    ASSERT_TRUE(client->Send(c.later));
    // The worker has answered what fits and waits for room on the connection: the
    // close must then come with those bytes still unread here.
    ASSERT_TRUE(WaitUntilBlockedIn(BlockingCall::Transfer));
    bool closed = false;
    const Bytes got = ReceiveUntilClosed(*client, 30, &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
  }
}

TEST_F(AnswerRequestTest, FilesBeyondFourGigabytesKeepSixtyFourBitLengthsAndOffsets) {
  const std::uint64_t size = 5ull << 30;  // sparse: takes no room on disk
  const std::uint64_t mark = (1ull << 32) + 500;
  {
    std::ofstream out(tree_.PathOf("huge.bin"), std::ios::binary);
    ASSERT_TRUE(out);
  }
  std::error_code error;
  std::filesystem::resize_file(tree_.PathOf("huge.bin"), size, error);
  if (error) GTEST_SKIP() << "no room for a sparse 5 GiB file: " << error.message();
  {
    std::fstream out(tree_.PathOf("huge.bin"), std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(mark));
    out.write("MARK", 4);
    ASSERT_TRUE(out);
  }
  tree_.SetModified("huge.bin", kFileSeconds);
  EXPECT_EQ(Ask("HEAD /huge.bin HTTP/1.1\r\n\r\n"), OkHeader(static_cast<std::int64_t>(size), "application/octet-stream"));

  auto client = ConnectClient(port_);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->Send(Get("/huge.bin", "Range: bytes=" + std::to_string(mark) + "-\r\n")));
  const Text header = PartialHeader(static_cast<std::int64_t>(mark), static_cast<std::int64_t>(size),
                                    "application/octet-stream");
  Bytes got;
  Bytes part;
  while (got.size() < header.size() + 4 && client->Receive(part, 10)) got += part;
  EXPECT_EQ(got.substr(0, header.size() + 4), header + "MARK");
}

}  // namespace
}  // namespace lumivo
