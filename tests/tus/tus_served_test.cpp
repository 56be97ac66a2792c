// The resumable upload protocol served by the real engine on loopback into a
// temporary web root: creation, state, appending with a cut and the resume,
// refusals, termination, the switch, Stop and the idle limit.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <thread>

#include "base/gbk_convert.h"
#include "net/tcp_socket.h"
#include "server/answer_request.h"
#include "server/server.h"
#include "support/memory_window.h"
#include "support/pinned_clock_fixture.h"
#include "support/temp_tree_fixture.h"

namespace lumivo {
namespace {

using namespace std::chrono_literals;

// Upper bound of any wait here; reached only when something is broken.
constexpr auto kPatience = 20s;
// Ports these tests listen on, apart from the other test programs' ranges.
constexpr int kFirstPort = 32000;
// Number of ports in the range after kFirstPort that FreePort cycles through, so ports run from
// 32000 to 32699.
constexpr int kPorts = 700;

// Returns the first port in the range that a fresh probe socket can bind, trying at most kPorts
// ports before it records a failure and returns 0. The probe is destroyed at the end of each try,
// before the port is used.
std::uint16_t FreePort() {
  // The start index is taken once from the steady clock, so separate runs start at different
  // ports. Later calls continue after the last port handed out: a start of 123 gives 32123, then
  // 32124, and 32699 wraps back to 32000.
  static int next = static_cast<int>(std::chrono::steady_clock::now().time_since_epoch().count() % kPorts);
  for (int tries = 0; tries < kPorts; ++tries) {
    const auto port = static_cast<std::uint16_t>(kFirstPort + next);
    next = (next + 1) % kPorts;
    TcpSocket probe;
    if (probe.Create() && probe.Bind(port)) return port;
  }
  ADD_FAILURE() << "no free port";
  return 0;
}

// Checks the condition at once and then every 5 ms. It returns true as soon as the condition
// holds, or false once kPatience has passed.
template <class Condition>
bool Eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Bytes of n that tell where every byte came from.
Bytes Pattern(std::size_t n) {
  Bytes bytes(n, '\0');
  // Each value depends on both i mod 256 and i / 251, so a stretch copied 256 bytes off its place
  // differs from the original at every byte.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

// Standard padded base64, kept apart from the server's decoder. For "a" (0x61) the group is
// 0x610000, which gives the digits Y and Q and then two '=' because bytes two and three are
// absent: "YQ==".
Text Base64(const Bytes& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Text out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

// A request of the protocol that asks the server to close after its answer.
Bytes Request(const Text& method, const Text& target, const Text& lines, const Bytes& body = Bytes()) {
  // Connection: close makes the server end the connection after answering, which is how Send knows
  // the answer is complete. Content-Length is added only for a non-empty body, so a test that
  // needs an explicit zero writes it in lines.
  Text head = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + lines;
  if (!body.empty()) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return head + "\r\n" + body;
}

const Text kTus = "Tus-Resumable: 1.0.0\r\n";
const Text kPatchType = "Content-Type: application/offset+octet-stream\r\n";

// The name travels base64-encoded under the key filename, next to a fixed filetype value.
Text Creation(std::int64_t length, const Bytes& name) {
  return kTus + "Upload-Length: " + std::to_string(length) + "\r\nUpload-Metadata: filename " + Base64(name) +
         ",filetype aW1hZ2UvanBlZw==\r\n";
}

// The offset is the client's claim, which the server checks against its own.
Text PatchLines(std::int64_t offset) { return kTus + kPatchType + "Upload-Offset: " + std::to_string(offset) + "\r\n"; }

// One answer: its status and header lines by lower-case name.
struct Reply {
  // The whole answer as received, printed when a check fails.
  Bytes raw;
  int status = 0;
  std::map<Text, Text> headers;

  // An absent header reads as empty text, so a check on it fails by comparison instead of
  // throwing.
  Text operator[](const Text& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? Text() : it->second;
  }
};

// Reads the status from the three digits after "HTTP/1.1 ", then takes each line between the
// status line and the blank line as a header. Names are lowered, leading spaces are dropped from
// values, and a later duplicate replaces an earlier one. An empty answer leaves status 0 and no
// headers.
Reply Parse(const Bytes& raw) {
  Reply reply;
  reply.raw = raw;
  const std::size_t end = raw.find("\r\n\r\n");
  std::size_t at = raw.find("\r\n");
  // rfind with position 0 tests whether raw starts with the prefix; the size check makes sure
  // characters 9 to 11 exist.
  if (raw.rfind("HTTP/1.1 ", 0) == 0 && raw.size() > 12) reply.status = std::atoi(raw.substr(9, 3).c_str());
  // Each step reads the line after the break at at, and stops once that break is the one that
  // starts the blank line.
  while (at != Bytes::npos && at < end) {
    const std::size_t next = raw.find("\r\n", at + 2);
    const Text line = raw.substr(at + 2, next - at - 2);
    const std::size_t colon = line.find(':');
    if (colon != Text::npos) {
      Text name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      reply.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
    at = next;
  }
  return reply;
}

// One server for the whole suite, as making its pool of threads is what costs (under
// Wine above all); each test starts from an empty folder and no open uploads.
struct SharedServer {
  // Network start-up, the temporary web root, the window the server reports to, and the port, all
  // kept for the whole suite.
  WinsockInit network;
  TempTree tree;
  MemoryWindow window;
  std::unique_ptr<Server> server;
  std::uint16_t port = 0;
};

// SetUpTestSuite builds the server and picks its port. SetUp resets settings and the sub folder
// before each test and starts serving if needed. TearDownTestSuite stops the server and waits
// until it is no longer serving before freeing everything.
class TusServedTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shared_ = new SharedServer;
    // Started before the server is made and before FreePort creates probe sockets.
    shared_->network.Start();
    shared_->server = std::make_unique<Server>(shared_->window, AnswerRequest);
    shared_->server->Prepare();
    shared_->port = FreePort();
  }
  static void TearDownTestSuite() {
    shared_->server->Stop();
    // Waits until the window reports serving has ended, so the shared state is not deleted while
    // the server is still running.
    shared_->window.WaitServing(false, std::chrono::duration_cast<std::chrono::milliseconds>(kPatience));
    delete shared_;
    shared_ = nullptr;
  }

  // Undoes whatever a previous test changed: uploads allowed, no address key, the default idle
  // limit, an empty upload table and a freshly emptied sub folder.
  void SetUp() override {
    server_->SetAllowUploads(true);
    server_->SetAddressKey(nullptr);
    server_->ResumableUploads().SetIdleLimit(kTusIdleLimit);
    server_->ResumableUploads().Clear();
    std::filesystem::remove_all(tree_.PathOf("sub"));
    tree_.MakeFolder("sub");
    // On the first test, and after the test that stops the server, serving starts again on the
    // same port.
    if (!window_.Serving()) {
      ASSERT_TRUE(Start());
    }
  }

  bool Start() {
    // Serves the temporary tree on the suite's port, then waits up to kPatience for the window to
    // report serving.
    server_->Start({std::to_string(port_), tree_.Root()});
    return window_.WaitServing(true, std::chrono::duration_cast<std::chrono::milliseconds>(kPatience));
  }

  std::unique_ptr<TcpSocket> Connect() {
    auto client = std::make_unique<TcpSocket>();
    if (!client->Create() || !client->Connect("127.0.0.1", port_)) return nullptr;
    return client;
  }

  // Sends request whole and reads the answer until the server closes.
  Reply Send(const Bytes& request) {
    // A failed connect or send yields an empty Reply with status 0, so the caller's status check
    // fails.
    auto client = Connect();
    if (!client || !client->Send(request)) return {};
    Bytes all;
    Bytes piece;
    while (client->Receive(piece, 30)) all += piece;
    return Parse(all);
  }

  // Creates an upload of length bytes named name in /sub/; its address.
  Text Create(std::int64_t length, const Bytes& name) {
    // A status other than 201 is recorded as a failure, but the location, then empty, is still
    // returned.
    const Reply created = Send(Request("POST", "/sub/", Creation(length, name)));
    EXPECT_EQ(created.status, 201) << created.raw;
    return created["location"];
  }

  std::int64_t OffsetOf(const Text& location) {
    const Reply reply = Send(Request("HEAD", location, kTus));
    // -1 stands for any answer but 200, such as the 404 given once an upload has gone.
    return reply.status == 200 ? std::stoll(reply["upload-offset"]) : -1;
  }

  // The names in the folder sub, part files included.
  std::vector<std::string> Entries(const std::string& folder = "sub") {
    // Names are copied as UTF-8 bytes and sorted, so tests can compare them with an exact list.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tree_.PathOf(folder))) {
      const std::u8string name = entry.path().filename().u8string();
      names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  Bytes Content(const std::string& relative) {
    // Reads the file as binary, so content compares byte for byte.
    std::ifstream in(tree_.PathOf(relative), std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // The members below are references into the shared state, so every test object uses the same
  // server, tree and port.
  static SharedServer* shared_;
  TempTree& tree_ = shared_->tree;
  MemoryWindow& window_ = shared_->window;
  std::unique_ptr<Server>& server_ = shared_->server;
  std::uint16_t& port_ = shared_->port;
};

SharedServer* TusServedTest::shared_ = nullptr;

// Each target, the server-wide "*" included, must get 204 with the version, the offered extensions
// and a decimal maximum size.
TEST_F(TusServedTest, OptionsTellWhatTheServerOffers) {
  for (const Text target : {"/", "/sub/", "*"}) {
    const Reply reply = Send(Request("OPTIONS", target, ""));
    EXPECT_EQ(reply.status, 204) << reply.raw;
    EXPECT_EQ(reply["tus-resumable"], "1.0.0");
    EXPECT_EQ(reply["tus-version"], "1.0.0");
    EXPECT_EQ(reply["tus-extension"], "creation,creation-with-upload,termination");
    EXPECT_TRUE(std::regex_match(reply["tus-max-size"], std::regex("[0-9]+"))) << reply.raw;
  }
}

TEST_F(TusServedTest, AnUploadCutOffResumesFromTheServersOffset) {
  // A non-ASCII name containing a space must come through the metadata decoding into both the file
  // name and the client log.
  const Bytes name = "\xE7\x85\xA7\xE7\x89\x87 1.jpg";  // 照片 1.jpg
  const Bytes content = Pattern(300000);
  const Text location = Create(content.size(), name);
  // The location keeps the folder and names the upload by a 32-digit lower-case hex ID in the
  // upload query.
  ASSERT_TRUE(std::regex_match(location, std::regex("/sub/\\?upload=[0-9a-f]{32}"))) << location;
  EXPECT_EQ(OffsetOf(location), 0);

  {
    // The connection drops a third of the way through the body.
    auto client = Connect();
    ASSERT_TRUE(client);
    // The head promises all 300000 bytes, but only 100000 are sent before the socket is destroyed
    // at the end of the block.
    const Bytes head = "PATCH " + location + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + PatchLines(0) +
                       "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n";
    ASSERT_TRUE(client->Send(head + content.substr(0, 100000)));
  }
  // Polled because the server notices the cut on its own time; by then it must have kept every
  // byte that arrived.
  ASSERT_TRUE(Eventually([&] { return OffsetOf(location) == 100000; }));
  // Only the hidden part holds the bytes meanwhile.
  ASSERT_EQ(Entries().size(), 1u);
  // The single entry is not the final name, so the partial bytes are not yet visible under that
  // name.
  EXPECT_NE(Entries()[0], name);

  // Sending again from 0 is refused with 409, which reports the server's real offset and leaves it
  // unchanged.
  const Reply stale = Send(Request("PATCH", location, PatchLines(0), content));
  EXPECT_EQ(stale.status, 409) << stale.raw;
  EXPECT_EQ(stale["upload-offset"], "100000");
  EXPECT_EQ(OffsetOf(location), 100000);

  // 100000 kept bytes plus 200000 new ones finish the upload at 300000, and the part becomes the
  // named file.
  const Reply rest = Send(Request("PATCH", location, PatchLines(100000), content.substr(100000)));
  EXPECT_EQ(rest.status, 204) << rest.raw;
  EXPECT_EQ(rest["upload-offset"], "300000");
  EXPECT_EQ(rest["tus-resumable"], "1.0.0");
  EXPECT_EQ(Entries(), std::vector<std::string>{name});
  EXPECT_TRUE(Content("sub/" + name) == content);
  // A finished upload still tells a client that lost the last answer that it is whole.
  EXPECT_EQ(OffsetOf(location), 300000);
  // The window's client log tells who sent which file, in GBK.
  EXPECT_TRUE(Eventually([&] {
    // The log is written from the server's side, so this check is polled until some line holds the
    // name in GBK.
    for (const Text& line : window_.ClientLog()) {
      if (line.find(Utf8ToGbk(name)) != Text::npos) return true;
    }
    return false;
  }));
}

TEST_F(TusServedTest, ALostLastAnswerMakesNoSecondCopy) {
  // Because p.jpg already exists, the upload takes the next free name, "p (1).jpg", reported
  // percent-encoded in Upload-Name.
  tree_.Write("sub/p.jpg", "older");
  const Bytes content = Pattern(20000);
  const Text location = Create(content.size(), "p.jpg");
  const Reply last = Send(Request("PATCH", location, PatchLines(0), content));
  ASSERT_EQ(last.status, 204) << last.raw;
  EXPECT_EQ(last["upload-name"], "p%20%281%29.jpg");

  // The client never saw that answer: it asks how far it got, then sends the end again.
  const Reply head = Send(Request("HEAD", location, kTus));
  EXPECT_EQ(head.status, 200) << head.raw;
  EXPECT_EQ(head["upload-offset"], "20000");
  EXPECT_EQ(head["upload-length"], "20000");
  EXPECT_EQ(head["upload-name"], "p%20%281%29.jpg");
  // Replays after completion: an empty PATCH at the end offset gets 204, a single byte past the
  // length gets 413, and a full resend from 0 gets 409. All but the 413 answer report offset
  // 20000.
  const struct {
    Text lines;
    Bytes body;
    int status;
  } patches[] = {
      {PatchLines(20000) + "Content-Length: 0\r\n", "", 204},
      {PatchLines(20000), "x", 413},
      {PatchLines(0), content, 409},
  };
  for (const auto& p : patches) {
    const Reply again = Send(Request("PATCH", location, p.lines, p.body));
    EXPECT_EQ(again.status, p.status) << again.raw;
    if (p.status != 413) {
      EXPECT_EQ(again["upload-offset"], "20000") << again.raw;
    }
    if (p.status == 204) {
      EXPECT_EQ(again["upload-name"], "p%20%281%29.jpg");
    }
  }
  // After the replays there is still only one new file, and the older one keeps its content.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"p (1).jpg", "p.jpg"}));
  EXPECT_TRUE(Content("sub/p (1).jpg") == content);
  EXPECT_EQ(Content("sub/p.jpg"), "older");
}

TEST_F(TusServedTest, RefusalsSayWhyAndWriteNothing) {
  const Text location = Create(10, "a.bin");
  const Text id = location.substr(location.find('=') + 1);
  Text otherId = id;
  // Changing only the first character ('0' becomes '1', anything else becomes '0') gives an ID of
  // the right form that names no upload.
  otherId[0] = otherId[0] == '0' ? '1' : '0';
  // Covers a missing or negative length, a wrong version, an unknown folder, a path that climbs
  // out through encoded slashes, a wrong body type, a missing offset, a body past the length, and
  // an unknown ID or an ID under another folder. Each must get its status and still carry
  // Tus-Resumable.
  const struct {
    Bytes request;
    int status;
  } cases[] = {
      {Request("POST", "/sub/", kTus + "Upload-Metadata: filename YS5iaW4=\r\n"), 400},
      {Request("POST", "/sub/", kTus + "Upload-Length: -1\r\n"), 400},
      {Request("POST", "/sub/", "Tus-Resumable: 0.2.2\r\nUpload-Length: 5\r\n"), 412},
      {Request("POST", "/missing/", Creation(5, "a.bin")), 404},
      {Request("POST", "/sub/..%2f..%2f", Creation(5, "a.bin")), 404},
      {Request("PATCH", location, kTus + "Content-Type: application/octet-stream\r\nUpload-Offset: 0\r\n", "abc"), 415},
      {Request("PATCH", location, kTus + kPatchType, "abc"), 400},
      {Request("PATCH", location, PatchLines(0), "0123456789X"), 413},
      {Request("PATCH", "/sub/?upload=" + otherId, PatchLines(0), "abc"), 404},
      {Request("PATCH", "/?upload=" + id, PatchLines(0), "abc"), 404},
      {Request("HEAD", "/?upload=" + id, kTus), 404},
      {Request("HEAD", "/sub/?upload=" + otherId, kTus), 404},
      {Request("HEAD", "/sub/?upload=", kTus), 404},
      {Request("DELETE", "/sub/?upload=" + otherId, kTus), 404},
  };
  for (const auto& c : cases) {
    const Reply reply = Send(c.request);
    EXPECT_EQ(reply.status, c.status) << c.request.substr(0, c.request.find("\r\n")) << "\n" << reply.raw;
    EXPECT_EQ(reply["tus-resumable"], "1.0.0") << reply.raw;
  }
  // None of the refused requests moved the offset or left any file besides the part.
  EXPECT_EQ(OffsetOf(location), 0);
  EXPECT_EQ(Entries().size(), 1u);  // the one part
}

TEST_F(TusServedTest, TerminationRemovesThePart) {
  const Text location = Create(1000, "gone.bin");
  // 300 of 1000 bytes leave the upload open, with its part as the only entry.
  EXPECT_EQ(Send(Request("PATCH", location, PatchLines(0), Pattern(300))).status, 204);
  EXPECT_EQ(Entries().size(), 1u);
  // DELETE removes the part and forgets the ID, so the offset lookup then fails and a second
  // DELETE gets 404.
  const Reply ended = Send(Request("DELETE", location, kTus));
  EXPECT_EQ(ended.status, 204) << ended.raw;
  EXPECT_EQ(ended["tus-resumable"], "1.0.0");
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(OffsetOf(location), -1);
  EXPECT_EQ(Send(Request("DELETE", location, kTus)).status, 404);
}

TEST_F(TusServedTest, AFinishedUploadNeverReplacesAFile) {
  // With a.txt already present, the 6-byte upload becomes "a (1).txt" and a later empty one
  // becomes "a (2).txt".
  tree_.Write("sub/a.txt", "first");
  const Text location = Create(6, "a.txt");
  EXPECT_EQ(Send(Request("PATCH", location, PatchLines(0), "second")).status, 204);
  // An empty file is whole at once; its address was never there to write to.
  const Reply empty = Send(Request("POST", "/sub/", Creation(0, "a.txt")));
  EXPECT_EQ(empty.status, 201) << empty.raw;
  EXPECT_EQ(Entries(), (std::vector<std::string>{"a (1).txt", "a (2).txt", "a.txt"}));
  EXPECT_EQ(Content("sub/a.txt"), "first");
  EXPECT_EQ(Content("sub/a (1).txt"), "second");
  EXPECT_EQ(Content("sub/a (2).txt"), "");
}

TEST_F(TusServedTest, ACreationMayCarryTheFirstBytes) {
  const Bytes content = Pattern(5000);
  // The patch body type lets the creation carry the first 3000 of 5000 bytes; the rest follows by
  // PATCH from offset 3000.
  const Reply first = Send(Request("POST", "/sub/", Creation(content.size(), "b.bin") + kPatchType, content.substr(0, 3000)));
  EXPECT_EQ(first.status, 201) << first.raw;
  EXPECT_EQ(first["upload-offset"], "3000");
  EXPECT_EQ(OffsetOf(first["location"]), 3000);
  EXPECT_EQ(Send(Request("PATCH", first["location"], PatchLines(3000), content.substr(3000))).status, 204);
  // All of it at once: the file is made by the creation.
  const Reply whole = Send(Request("POST", "/sub/", Creation(content.size(), "c.bin") + kPatchType, content));
  EXPECT_EQ(whole.status, 201) << whole.raw;
  EXPECT_EQ(whole["upload-offset"], "5000");
  EXPECT_TRUE(Content("sub/b.bin") == content);
  EXPECT_TRUE(Content("sub/c.bin") == content);
}

TEST_F(TusServedTest, UnderThePrivateAddressTheUploadKeepsTheKey) {
  // With an address key set, a bare /sub/ path gets 404 and only the path under the key creates an
  // upload; the location keeps that prefix.
  server_->SetAddressKey(std::make_shared<const Text>("k3yk3yk3y"));
  EXPECT_EQ(Send(Request("POST", "/sub/", Creation(3, "k.bin"))).status, 404);
  const Reply created = Send(Request("POST", "/k3yk3yk3y/sub/", Creation(3, "k.bin")));
  EXPECT_EQ(created.status, 201) << created.raw;
  const Text location = created["location"];
  EXPECT_EQ(location.rfind("/k3yk3yk3y/sub/?upload=", 0), 0u) << location;
  // substr(10) drops the ten characters of "/k3yk3yk3y", so the same upload is addressed without
  // the key and is refused.
  EXPECT_EQ(Send(Request("PATCH", location.substr(10), PatchLines(0), "abc")).status, 404);
  EXPECT_EQ(Send(Request("PATCH", location, PatchLines(0), "abc")).status, 204);
  EXPECT_EQ(Content("sub/k.bin"), "abc");
}

TEST_F(TusServedTest, ANewWriterEndsAStalledOne) {
  const Bytes content = Pattern(200000);
  const Text location = Create(content.size(), "moved.bin");
  // A phone that changed access point: its old connection is silent, not closed.
  auto stalled = Connect();
  ASSERT_TRUE(stalled);
  // Sends 50000 of the promised 200000 bytes and then leaves the socket open without sending more.
  ASSERT_TRUE(stalled->Send("PATCH " + location + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + PatchLines(0) +
                            "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n" +
                            content.substr(0, 50000)));
  ASSERT_TRUE(Eventually([&] { return OffsetOf(location) == 50000; }));
  // The new writer must take over at once and finish at 200000 rather than be refused as busy.
  const Reply rest = Send(Request("PATCH", location, PatchLines(50000), content.substr(50000)));
  EXPECT_EQ(rest.status, 204) << rest.raw;
  EXPECT_EQ(rest["upload-offset"], "200000");
  // The stalled writer was ended at once instead of holding the upload until its body's
  // idle limit; its late bytes go nowhere.
  stalled->Send(content.substr(50000, 1000));
  // The file matches the pattern exactly, so the late bytes from the stalled socket changed
  // nothing.
  EXPECT_TRUE(Content("sub/moved.bin") == content);
}

TEST_F(TusServedTest, StopAndTheIdleLimitRemoveTheParts) {
  const Text stopped = Create(1000, "stopped.bin");
  EXPECT_EQ(Send(Request("PATCH", stopped, PatchLines(0), Pattern(10))).status, 204);
  EXPECT_EQ(Entries().size(), 1u);
  // Stopping the server removes open parts, and after a restart the old ID is unknown.
  server_->Stop();
  ASSERT_TRUE(window_.WaitServing(false, std::chrono::duration_cast<std::chrono::milliseconds>(kPatience)));
  EXPECT_TRUE(Entries().empty());
  ASSERT_TRUE(Start());
  EXPECT_EQ(OffsetOf(stopped), -1);

  // The 200 ms limit lasts only until SetUp restores the default for the next test.
  server_->ResumableUploads().SetIdleLimit(200ms);
  const Text idle = Create(1000, "idle.bin");
  EXPECT_EQ(Entries().size(), 1u);
  // Without any request coming, the part goes once the upload has been idle too long.
  EXPECT_TRUE(Eventually([&] { return Entries().empty(); }));
  EXPECT_EQ(OffsetOf(idle), -1);
}

TEST_F(TusServedTest, SwitchedOffEveryRequestGetsTheAnswerItGotBefore) {
  server_->SetAllowUploads(false);
  // The clock is pinned so time cannot make two raw answers differ, which lets them be compared
  // whole.
  PinnedClock clock(kPinnedTime);
  auto exchange = [&](const Bytes& request) { return Send(request).raw; };
  // An unknown method gives the reference refusal: with uploads switched off it must be 405.
  const Bytes refused = exchange(Request("BREW", "/sub/", ""));
  ASSERT_EQ(refused.rfind("HTTP/1.1 405 ", 0), 0u) << refused;
  // Every upload method, sent with full upload headers and a body, must get exactly the same bytes
  // as the unknown method.
  for (const Text method : {"OPTIONS", "POST", "PATCH", "DELETE"}) {
    EXPECT_EQ(exchange(Request(method, "/sub/?upload=0123", PatchLines(0) + "Upload-Length: 3\r\n", "abc")), refused)
        << method;
  }
  // A HEAD with an upload query must be answered just like a plain HEAD on the folder.
  EXPECT_EQ(exchange(Request("HEAD", "/sub/?upload=0123", kTus)), exchange(Request("HEAD", "/sub/", kTus)));
  EXPECT_TRUE(Entries().empty());
}

}  // namespace
}  // namespace lumivo
