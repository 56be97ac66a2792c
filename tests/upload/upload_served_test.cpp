// Uploads on the real server over loopback: PUT and form POST into a real folder,
// the names they are saved under, what is refused, and what a cut body leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "http/percent_encoding.h"
#include "server/file_server_fixture.h"

namespace lumivo {
namespace {

std::string Content(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry under folder, hidden ones included, as "/"-separated UTF-8 paths.
std::set<std::string> Tree(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::u8string relative = it->path().lexically_relative(folder).generic_u8string();
    names.insert(std::string(relative.begin(), relative.end()));
  }
  return names;
}

int StatusOf(const Bytes& response) {
  // The interim 100 Continue is not the answer.
  std::size_t at = 0;
  while (response.compare(at, 12, "HTTP/1.1 100") == 0) at = response.find("\r\n\r\n", at) + 4;
  return response.size() >= at + 12 ? std::atoi(response.substr(at + 9, 3).c_str()) : 0;
}

Text HeaderValue(const Bytes& response, const Text& name) {
  const std::size_t at = response.find("\r\n" + name + ": ");
  if (at == Bytes::npos) return "(none)";
  const std::size_t start = at + 4 + name.size();
  return response.substr(start, response.find("\r\n", start) - start);
}

Text Undated(Text response) {
  const std::size_t at = response.find("\r\nDate: ");
  if (at != Text::npos) response.erase(at, response.find("\r\n", at + 2) - at);
  return response;
}

Bytes Put(const Text& target, const Bytes& body, const Text& headers = "") {
  return "PUT " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body;
}

constexpr char kBoundary[] = "----lumivoFormBoundary7MA4YWxk";

struct FormPart {
  Text field;
  std::optional<Text> fileName;
  Bytes content;
};

Bytes FormBody(const std::vector<FormPart>& parts) {
  Bytes body;
  for (const FormPart& part : parts) {
    body += Text("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + part.field + "\"";
    if (part.fileName) body += "; filename=\"" + *part.fileName + "\"\r\nContent-Type: application/octet-stream";
    body += "\r\n\r\n" + part.content + "\r\n";
  }
  return body + "--" + kBoundary + "--\r\n";
}

Bytes PostHeader(const Text& target, std::size_t length) {
  return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: multipart/form-data; boundary=" +
         kBoundary + "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

class UploadServedTest : public FileServerTest {
 protected:
  void SetUp() override {
    FileServerTest::SetUp();
    tree_.MakeFolder("up");
    tree_.Write("up/old.txt", "old");
    server_->SetAllowUploads(true);
  }
  std::filesystem::path Up() const { return tree_.PathOf("up"); }
};

TEST_F(UploadServedTest, UploadsOffAnswerTheOld405AndWriteNothing) {
  server_->SetAllowUploads(false);
  const Text reference = Undated(Fetch("FOO /up/x.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  ASSERT_EQ(StatusOf(reference), 405);
  const std::set<std::string> before = Tree(tree_.Path());
  for (const char* method : {"POST", "PUT", "PATCH", "DELETE", "OPTIONS"}) {
    const Bytes request = Text(method) + " /up/x.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nhello";
    EXPECT_EQ(Undated(Fetch(request)), reference) << method;
  }
  EXPECT_EQ(Undated(Fetch(PostHeader("/up/", FormBody({{"f", "a.txt", "abc"}}).size()) + FormBody({{"f", "a.txt", "abc"}}))),
            reference);
  EXPECT_EQ(Tree(tree_.Path()), before);
}

TEST_F(UploadServedTest, PutSavesUnderSafeNamesAndRefusesWhatItMust) {
  struct Case {
    Text target;
    Bytes request;  // empty: a PUT of "body" to target
    int status;
    Text location;  // "(none)" when none
    Text saved;     // the file in up/ that holds "body", empty when nothing is written
  };
  const Case cases[] = {
      {"/up/new.txt", "", 201, "/up/new.txt", "new.txt"},
      {"/up/old.txt", "", 201, "/up/old%20%281%29.txt", "old (1).txt"},
      {"/up/old.txt", "", 201, "/up/old%20%282%29.txt", "old (2).txt"},
      {"/up/%E4%B8%AD%20a+b.txt", "", 201, "/up/%E4%B8%AD%20a%2Bb.txt", "\xE4\xB8\xAD a+b.txt"},
      {"/up/CON.txt", "", 201, "/up/_CON.txt", "_CON.txt"},
      {"/up/.profile", "", 201, "/up/profile", "profile"},
      {"/up/a%3Cb%3E.txt", "", 201, "/up/a_b_.txt", "a_b_.txt"},
      {"/up", "", 409, "(none)", ""},
      {"/up/", "", 409, "(none)", ""},
      {"/missing/x.txt", "", 404, "(none)", ""},
      {"/../x.txt", "", 404, "(none)", ""},
      {"/%2e%2e/x.txt", "", 404, "(none)", ""},
      {"/up/%2E%2E/%2e%2e/x.txt", "", 404, "(none)", ""},
      {"/up/..%2F..%2Fx.txt", "", 404, "(none)", ""},
      {"/up/nolength.txt", "PUT /up/nolength.txt HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", 411, "(none)", ""},
      {"/up/chunked.txt",
       "PUT /up/chunked.txt HTTP/1.1\r\nHost: h\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n"
       "2\r\nbo\r\n2;ext=1\r\ndy\r\n0\r\n\r\n",
       201, "/up/chunked.txt", "chunked.txt"},
      {"/up/bad.txt",
       "PUT /up/bad.txt HTTP/1.1\r\nHost: h\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nbody\r\n",
       400, "(none)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const std::set<std::string> before = Tree(tree_.Path());
    const Bytes response = Fetch(c.request.empty() ? Put(c.target, "body") : c.request);
    EXPECT_EQ(StatusOf(response), c.status) << response;
    EXPECT_EQ(HeaderValue(response, "Location"), c.location);
    std::set<std::string> after = Tree(tree_.Path());
    if (c.saved.empty()) {
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(Content(Up() / std::filesystem::path(std::u8string(c.saved.begin(), c.saved.end()))), "body");
      after.erase("up/" + c.saved);
      EXPECT_EQ(after, before);  // the file saved, and nothing else: no part left
      // What Location names is served back.
      EXPECT_EQ(StatusOf(Fetch(Get(c.location, "Connection: close\r\n"))), 200);
    }
  }
  EXPECT_EQ(Content(Up() / "old.txt"), "old");
  // The client log names each file saved, and each one refused, with its client.
  const std::vector<Text> log = window_.ClientLog();
  int received = 0;
  for (const Text& line : log) received += line.find("127.0.0.1 new.txt 4 ") != Text::npos;
  EXPECT_EQ(received, 1);
}

#ifndef _WIN32
TEST_F(UploadServedTest, LinkLeadingOutTakesNoUpload) {
  TempTree outside;
  std::error_code error;
  std::filesystem::create_directory_symlink(outside.Path(), tree_.PathOf("up/out"), error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_EQ(StatusOf(Fetch(Put("/up/out/x.txt", "body"))), 404);
  const Bytes form = FormBody({{"f", "x.txt", "body"}});
  EXPECT_EQ(StatusOf(Fetch(PostHeader("/up/out/", form.size()) + form)), 404);
  EXPECT_TRUE(std::filesystem::is_empty(outside.Path()));
  // A link that stays inside the root is followed, as a GET follows it.
  std::filesystem::create_directory_symlink(Up(), tree_.PathOf("in"), error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_EQ(StatusOf(Fetch(Put("/in/x.txt", "body"))), 201);
  EXPECT_EQ(Content(Up() / "x.txt"), "body");
}
#endif

TEST_F(UploadServedTest, FormSavesEveryFileAndSaysWhichName) {
  // Contents that hold all of the boundary but its last byte, or all of it without the
  // line end before it, and one large enough to come in many reads.
  const Text almost = Text(kBoundary).substr(0, sizeof kBoundary - 2);
  const Bytes tricky = "\r\n--" + almost + "x and \r\n-- and --" + kBoundary + "\r\n";
  const Bytes large = Pattern(300000, 3) + "\r\n--" + Text(kBoundary).substr(0, 10) + Pattern(1000, 4);
  const Bytes body = FormBody({{"note", std::nullopt, "a text field"},
                               {"f", "old.txt", tricky},
                               {"f", "../../evil.txt", "evil"},
                               {"f", "", "no file chosen"},
                               {"f", "large.bin", large},
                               {"f", "empty.txt", ""}});
  const Bytes request = PostHeader("/up/", body.size()) + body;
  // Sent in uneven pieces, so that boundaries fall across the server's reads.
  auto client = ConnectClient(port_);
  ASSERT_TRUE(client);
  for (std::size_t at = 0; at < request.size(); at += 4093) ASSERT_TRUE(client->Send(request.substr(at, 4093)));
  const Bytes response = ReceiveUntilClosed(*client, 30);
  EXPECT_EQ(StatusOf(response), 200) << response;
  EXPECT_NE(response.find("Content-Type: text/html; charset=utf-8"), Bytes::npos);
  EXPECT_EQ(Tree(Up()), (std::set<std::string>{"old.txt", "old (1).txt", "evil.txt", "large.bin", "empty.txt"}));
  EXPECT_EQ(Content(Up() / "old (1).txt"), tricky);
  EXPECT_EQ(Content(Up() / "evil.txt"), "evil");
  EXPECT_EQ(Content(Up() / "large.bin"), large);
  EXPECT_EQ(Content(Up() / "empty.txt"), "");
  EXPECT_FALSE(std::filesystem::exists(tree_.PathOf("evil.txt")));
  // The page names each file as saved, and leads back to the folder.
  for (const char* name : {"old (1).txt", "evil.txt", "large.bin", "empty.txt"}) {
    EXPECT_NE(response.find(name), Bytes::npos) << name;
  }
  EXPECT_NE(response.find("href=\"/up/\""), Bytes::npos);
}

TEST_F(UploadServedTest, PrivateAddressGuardsUploadsAsItGuardsFiles) {
  server_->SetAddressKey(std::make_shared<const Text>("k3y"));
  const Bytes form = FormBody({{"f", "f.txt", "form"}});
  struct Case {
    Bytes request;
    int status;
    Text location;
  };
  const Case cases[] = {
      {Put("/up/a.txt", "body"), 404, "(none)"},
      {Put("/k3y", "body"), 404, "(none)"},
      {Put("/k3yx/up/a.txt", "body"), 404, "(none)"},
      {PostHeader("/up/", form.size()) + form, 404, "(none)"},
      {Put("/k3y/up/a.txt", "body"), 201, "/k3y/up/a.txt"},
      {PostHeader("/k3y/up/", form.size()) + form, 200, "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.substr(0, c.request.find("\r\n")));
    const Bytes response = Fetch(c.request);
    EXPECT_EQ(StatusOf(response), c.status);
    EXPECT_EQ(HeaderValue(response, "Location"), c.location);
    EXPECT_NE(response.find("Referrer-Policy: no-referrer"), Bytes::npos);
  }
  EXPECT_EQ(Tree(Up()), (std::set<std::string>{"old.txt", "a.txt", "f.txt"}));
}

TEST_F(UploadServedTest, BodyCutShortLeavesNoFile) {
  const Bytes form = FormBody({{"f", "whole.txt", "whole"}, {"f", "cut.bin", Pattern(100000)}});
  const Bytes requests[] = {
      Put("/up/cut.bin", Pattern(100000)),
      PostHeader("/up/", form.size()) + form,
  };
  for (const Bytes& request : requests) {
    const std::size_t logged = window_.ClientLog().size();
    {
      auto client = ConnectClient(port_);
      ASSERT_TRUE(client);
      ASSERT_TRUE(client->Send(request.substr(0, request.size() - 50000)));
    }  // the client goes away halfway
    // The server has given the file up once it says so in the client log.
    ASSERT_TRUE(Eventually([&] {
      for (const Text& line : window_.ClientLog()) {
        if (line.find("cut.bin") != Text::npos) return window_.ClientLog().size() > logged;
      }
      return false;
    }));
    ASSERT_TRUE(AllReleased());
  }
  // Only the form's first file, which came whole, is kept.
  EXPECT_EQ(Tree(Up()), (std::set<std::string>{"old.txt", "whole.txt"}));
}

TEST_F(UploadServedTest, SameNameAtOnceKeepsBoth) {
  const Bytes first = Pattern(200000, 1);
  const Bytes second = Pattern(200000, 2);
  auto a = ConnectClient(port_);
  auto b = ConnectClient(port_);
  ASSERT_TRUE(a && b);
  const Bytes requestA = Put("/up/same.bin", first);
  const Bytes requestB = Put("/up/same.bin", second);
  // Both are under way before either ends.
  ASSERT_TRUE(a->Send(requestA.substr(0, 100000)));
  ASSERT_TRUE(b->Send(requestB.substr(0, 100000)));
  ASSERT_TRUE(Eventually([&] { return server_->ConnectionsInService() >= 2; }));
  ASSERT_TRUE(a->Send(requestA.substr(100000)));
  ASSERT_TRUE(b->Send(requestB.substr(100000)));
  EXPECT_EQ(StatusOf(ReceiveUntilClosed(*a, 30)), 201);
  EXPECT_EQ(StatusOf(ReceiveUntilClosed(*b, 30)), 201);
  EXPECT_EQ(Tree(Up()), (std::set<std::string>{"old.txt", "same.bin", "same (1).bin"}));
  const std::set<std::string> contents = {Content(Up() / "same.bin"), Content(Up() / "same (1).bin")};
  EXPECT_EQ(contents, (std::set<std::string>{first, second}));
}

TEST_F(UploadServedTest, StopEndsUploadsAndLeavesNothing) {
  auto client = ConnectClient(port_);
  ASSERT_TRUE(client);
  const Bytes request = Put("/up/stopped.bin", Pattern(100000));
  ASSERT_TRUE(client->Send(request.substr(0, 60000)));
  // The part file is there while the upload is under way.
  ASSERT_TRUE(Eventually([&] { return Tree(Up()).size() == 2; }));
  server_->Stop();
  ASSERT_TRUE(window_.WaitServing(false, kPatience));
  ASSERT_TRUE(AllReleased());
  EXPECT_EQ(Tree(Up()), (std::set<std::string>{"old.txt"}));
  ASSERT_TRUE(StartAgain());
}

}  // namespace
}  // namespace lumivo
