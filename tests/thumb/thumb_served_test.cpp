// Thumbnails on the real server over loopback, of pictures ImageMagick made (see
// make_photos.sh, run before this program, which names their folder in
// LUMIVO_THUMB_PHOTOS): each answer is decoded and judged by its size and where the
// scene's coloured corners land.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "server/answer_request.h"
#include "server/server_fixture.h"
#include "support/temp_tree_fixture.h"
#include "thumb/thumb_answer.h"
#include "thumb/thumb_codec.h"

namespace lumivo {
namespace {

struct Reply {
  Text header;
  Bytes body;
};

Reply Split(const Bytes& response) {
  const std::size_t end = response.find("\r\n\r\n");
  if (end == Bytes::npos) return {response, ""};
  return {response.substr(0, end + 4), response.substr(end + 4)};
}

// The value of header line name (as the server spells it), or empty.
Text HeaderValue(const Text& header, const Text& name) {
  const std::size_t at = header.find("\r\n" + name + ": ");
  if (at == Text::npos) return Text();
  const std::size_t from = at + 4 + name.size();
  return header.substr(from, header.find("\r\n", from) - from);
}

struct Rgb {
  int r, g, b;
};

Rgb PixelAt(const Picture& picture, int x, int y) {
  const std::uint8_t* p = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
  return {p[0], p[1], p[2]};
}

// Within JPEG's error of want.
::testing::AssertionResult Near(Rgb got, Rgb want) {
  constexpr int kTolerance = 40;
  if (std::abs(got.r - want.r) <= kTolerance && std::abs(got.g - want.g) <= kTolerance &&
      std::abs(got.b - want.b) <= kTolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r
                                       << "," << want.g << "," << want.b << ")";
}

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kGrey{128, 128, 128};
constexpr Rgb kWhite{255, 255, 255};

// A picture's bytes decoded whole (a box larger than any thumbnail).
Picture Decoded(const Bytes& jpeg) {
  Picture picture;
  EXPECT_TRUE(DecodeIntoBox(jpeg, 4096, picture)) << "the answer is no picture";
  return picture;
}

// The folder of made pictures, or empty (the test is skipped, or fails in CI).
std::filesystem::path PhotoFolder() {
  const char* folder = std::getenv("LUMIVO_THUMB_PHOTOS");
  if (folder == nullptr || !std::filesystem::exists(std::filesystem::path(folder) / "orient1.jpg")) return {};
  return folder;
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One server over one folder of the pictures for the whole suite: starting and
// stopping it for each case costs seconds under Wine.
struct ServedPhotos {
  WinsockInit network;
  TempTree tree;
  MemoryWindow window;
  std::unique_ptr<Server> server;
  std::uint16_t port = 0;
};

class ThumbServedTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::filesystem::path photos = PhotoFolder();
    if (photos.empty()) return;
    shared_ = new ServedPhotos;
    shared_->network.Start();
    for (const auto& entry : std::filesystem::directory_iterator(photos)) {
      shared_->tree.Write(entry.path().filename().string(), ReadFile(entry.path()));
    }
    shared_->server = std::make_unique<Server>(shared_->window, AnswerRequest);
    shared_->server->Prepare();
    shared_->port = FreePort();
    shared_->server->Start({std::to_string(shared_->port), shared_->tree.Root()});
  }

  static void TearDownTestSuite() {
    if (!shared_) return;
    shared_->server->Stop();
    EXPECT_TRUE(shared_->window.WaitServing(false, kPatience));
    delete shared_;
    shared_ = nullptr;
  }

  void SetUp() override {
    if (!shared_) {
      const char* ci = std::getenv("CI");
      if (ci != nullptr && Text(ci) == "true") FAIL() << "no pictures: make_photos.sh did not run";
      GTEST_SKIP() << "no pictures (make_photos.sh needs ImageMagick and exiftool)";
    }
    ASSERT_TRUE(shared_->window.WaitServing(true, kPatience));
    shared_->server->SetListFolders(true);
  }

  const TempTree& Tree() const { return shared_->tree; }

  // Sends request whole and returns everything the server sent until it closed.
  Bytes Fetch(const Bytes& request) {
    auto client = ConnectClient(shared_->port);
    if (!client) return "no connection";
    if (!client->Send(request)) return "send failed";
    bool closed = false;
    Bytes answer = ReceiveUntilClosed(*client, 30, &closed);
    return closed ? answer : "not closed: " + answer;
  }

  Reply Ask(const Text& target, const Text& headers = "") {
    return Split(Fetch("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n"));
  }

  // The thumbnail of name, checked as any thumbnail answer; decoded.
  Picture Thumb(const Text& name) {
    const Reply reply = Ask("/" + name + "?thumb");
    EXPECT_EQ(reply.header.substr(0, 15), "HTTP/1.1 200 OK") << name;
    EXPECT_EQ(HeaderValue(reply.header, "Content-Type"), "image/jpeg") << name;
    EXPECT_EQ(HeaderValue(reply.header, "Content-Length"), std::to_string(reply.body.size())) << name;
    return Decoded(reply.body);
  }

  static ServedPhotos* shared_;
};

ServedPhotos* ThumbServedTest::shared_ = nullptr;

// Each orientation a camera records: the red corner lands top-left and the green
// one top-right, in a 256x192 picture, whatever was stored.
TEST_F(ThumbServedTest, EveryOrientationShowsTheRightWayUp) {
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE("orientation " + std::to_string(n));
    const Picture thumb = Thumb("orient" + std::to_string(n) + ".jpg");
    ASSERT_EQ(thumb.width, 256);
    ASSERT_EQ(thumb.height, 192);
    EXPECT_TRUE(Near(PixelAt(thumb, 10, 10), kRed));
    EXPECT_TRUE(Near(PixelAt(thumb, 245, 10), kGreen));
    EXPECT_TRUE(Near(PixelAt(thumb, 10, 180), kGrey));
    EXPECT_TRUE(Near(PixelAt(thumb, 245, 180), kGrey));
  }
}

// Every other kind the grid asks for; transparent parts come out white.
TEST_F(ThumbServedTest, OtherFormatsFitTheBox) {
  struct Case {
    Text name;
    Rgb bottomRight;
    bool optional;  // Windows decodes it only with the system's extension for it
  };
#ifdef _WIN32
  constexpr bool kExtension = true;
#else
  constexpr bool kExtension = false;
#endif
  const std::vector<Case> cases = {{"alpha.png", kWhite, false},
                                   {"scene.gif", kGrey, false},
                                   {"scene.webp", kGrey, kExtension},
                                   {"scene.heic", kGrey, kExtension}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!std::filesystem::exists(Tree().PathOf(c.name))) continue;  // no HEIC writer here
    if (c.optional) {
      const Reply reply = Ask("/" + c.name + "?thumb");
      if (reply.body == PictureIcon()) {
        std::printf("%s: no decoder on this system, the icon is given\n", c.name.c_str());
        continue;
      }
    }
    const Picture thumb = Thumb(c.name);
    ASSERT_EQ(thumb.width, 256);
    ASSERT_EQ(thumb.height, 192);
    EXPECT_TRUE(Near(PixelAt(thumb, 10, 10), kRed));
    EXPECT_TRUE(Near(PixelAt(thumb, 245, 180), c.bottomRight));
  }
}

// What cannot be made into a thumbnail gets the icon, with 200: a file that is no
// picture, a text file, and a header of 144 megapixels.
TEST_F(ThumbServedTest, UndecodableGivesTheIcon) {
  Tree().Write("notes.txt", "not a picture either");
  for (const Text name : {"broken.jpg", "bomb.png", "notes.txt"}) {
    SCOPED_TRACE(name);
    const Reply reply = Ask("/" + name + "?thumb");
    EXPECT_EQ(reply.header.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_EQ(HeaderValue(reply.header, "Content-Type"), "image/jpeg");
    EXPECT_EQ(reply.body, PictureIcon());
  }
  // A JPEG cut after its first rows is drawn as far as it goes, or gives the icon.
  const Picture cut = Thumb("cut.jpg");
  EXPECT_LE(std::max(cut.width, cut.height), 256);
}

TEST_F(ThumbServedTest, RefusesAHugeHeaderBeforeDecoding) {
  Picture picture;
  EXPECT_FALSE(DecodeIntoBox(ReadFile(Tree().PathOf("bomb.png")), kThumbSide, picture));
  EXPECT_EQ(picture.rgb.size(), 0u);
  EXPECT_EQ(HeaderPixels(ReadFile(Tree().PathOf("bomb.png"))), 12000 * 12000);
  // What the other headers claim, read from the bytes alone.
  struct Case {
    Text name;
    std::int64_t pixels;
  };
  for (const Case& c : {Case{"orient1.jpg", 1600 * 1200}, Case{"orient6.jpg", 1200 * 1600},
                        Case{"scene.gif", 1600 * 1200}, Case{"scene.webp", 1600 * 1200}, Case{"broken.jpg", 0}}) {
    EXPECT_EQ(HeaderPixels(ReadFile(Tree().PathOf(c.name))), c.pixels) << c.name;
  }
}

// The thumbnail carries the file's Last-Modified and a tag of its own; a client
// holding it gets 304 by either validator; HEAD gives the same header alone.
TEST_F(ThumbServedTest, ValidatorsAndHead) {
  const Reply file = Ask("/orient1.jpg");
  const Reply thumb = Ask("/orient1.jpg?thumb");
  const Text etag = HeaderValue(thumb.header, "ETag");
  ASSERT_FALSE(etag.empty());
  EXPECT_NE(etag, HeaderValue(file.header, "ETag"));
  EXPECT_EQ(HeaderValue(thumb.header, "Last-Modified"), HeaderValue(file.header, "Last-Modified"));
  EXPECT_NE(HeaderValue(thumb.header, "Cache-control").find("max-age="), Text::npos);
  EXPECT_EQ(HeaderValue(thumb.header, "Accept-Ranges"), "");

  const Text lastModified = HeaderValue(file.header, "Last-Modified");
  for (const Text& condition : {"If-None-Match: " + etag, "If-Modified-Since: " + lastModified}) {
    SCOPED_TRACE(condition);
    const Reply again = Ask("/orient1.jpg?thumb", condition + "\r\n");
    EXPECT_EQ(again.header.substr(0, 12), "HTTP/1.1 304");
    EXPECT_EQ(HeaderValue(again.header, "ETag"), etag);
    EXPECT_TRUE(again.body.empty());
  }
  // The file's own tag names other bytes: the thumbnail is sent.
  const Reply other = Ask("/orient1.jpg?thumb", "If-None-Match: " + HeaderValue(file.header, "ETag") + "\r\n");
  EXPECT_EQ(other.header.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(other.body, thumb.body);

  // The grid's addresses carry the file's version as the value: any value is the same thumbnail.
  for (const char* query : {"?thumb=", "?thumb=3d0900-6a2b7b87", "?x=1&thumb=old"}) {
    SCOPED_TRACE(query);
    const Reply versioned = Ask(Text("/orient1.jpg") + query);
    EXPECT_EQ(versioned.header.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_EQ(HeaderValue(versioned.header, "ETag"), etag);
    EXPECT_EQ(versioned.body, thumb.body);
  }

  const Reply head = Split(Fetch("HEAD /orient1.jpg?thumb HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(HeaderValue(head.header, "Content-Length"), std::to_string(thumb.body.size()));
  EXPECT_EQ(HeaderValue(head.header, "ETag"), etag);
  EXPECT_TRUE(head.body.empty());
}

// A changed file gets a new tag and a new thumbnail, not the cached one.
TEST_F(ThumbServedTest, AChangedFileIsMadeAgain) {
  Tree().Write("changing.gif", ReadFile(Tree().PathOf("scene.gif")));
  const Reply before = Ask("/changing.gif?thumb");
  Tree().Write("changing.gif", ReadFile(Tree().PathOf("orient6.jpg")));
  Tree().SetModified("changing.gif", 1'700'000'000);
  const Reply after = Ask("/changing.gif?thumb");
  EXPECT_NE(HeaderValue(after.header, "ETag"), HeaderValue(before.header, "ETag"));
  const Picture thumb = Decoded(after.body);
  EXPECT_TRUE(Near(PixelAt(thumb, 245, 10), kGreen));
}

// With listing off the query is ignored as before: the file itself.
TEST_F(ThumbServedTest, WithoutListingTheFileItself) {
  shared_->server->SetListFolders(false);
  const Reply reply = Ask("/orient6.jpg?thumb");
  EXPECT_EQ(reply.header.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(reply.body, ReadFile(Tree().PathOf("orient6.jpg")));
}

// A thumbnail's file is found as a GET finds it: under the private address's key
// only, and never outside the web root.
TEST_F(ThumbServedTest, ResolvedAsTheFileItself) {
  shared_->server->SetAddressKey(std::make_shared<const Text>("k3y"));
  const Reply underKey = Ask("/k3y/orient1.jpg?thumb");
  const Reply bare = Ask("/orient1.jpg?thumb");
  const Reply outside = Ask("/k3y/../orient1.jpg?thumb");
  shared_->server->SetAddressKey(nullptr);
  EXPECT_EQ(HeaderValue(underKey.header, "Content-Type"), "image/jpeg");
  EXPECT_EQ(HeaderValue(underKey.header, "Referrer-Policy"), "no-referrer");
  EXPECT_EQ(bare.header.substr(0, 12), "HTTP/1.1 404");
  EXPECT_NE(outside.header.substr(0, 12), "HTTP/1.1 200");
  for (const Text target : {"/../orient1.jpg?thumb", "/%2e%2e/orient1.jpg?thumb", "/x/..%2forient1.jpg?thumb"}) {
    const Reply refused = Ask(target);
    EXPECT_NE(refused.header.substr(0, 12), "HTTP/1.1 200") << target;
    EXPECT_NE(HeaderValue(refused.header, "Content-Type"), "image/jpeg") << target;
  }
  EXPECT_EQ(Ask("/missing.jpg?thumb").header.substr(0, 12), "HTTP/1.1 404");
}

// Workers asking for the same and other thumbnails at once all get whole, equal answers.
TEST_F(ThumbServedTest, ManyAtOnce) {
  constexpr int kClients = 12;
  // Fresh names: none is in the cache yet, so that workers decode side by side.
  const std::vector<Text> names = {"many2.jpg", "many7.jpg", "many.png"};
  Tree().Write("many2.jpg", ReadFile(Tree().PathOf("orient2.jpg")));
  Tree().Write("many7.jpg", ReadFile(Tree().PathOf("orient7.jpg")));
  Tree().Write("many.png", ReadFile(Tree().PathOf("alpha.png")));
  std::vector<Bytes> bodies(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] { bodies[i] = Ask("/" + names[i % names.size()] + "?thumb").body; });
  }
  for (std::thread& client : clients) client.join();
  for (int i = 0; i < kClients; ++i) {
    ASSERT_FALSE(bodies[i].empty()) << i;
    EXPECT_EQ(bodies[i], bodies[i % names.size()]) << i;
  }
}

}  // namespace
}  // namespace lumivo
