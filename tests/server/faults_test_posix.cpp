// Faults of the file system under the running server: files changed while they
// are sent, special files in the web root, and a web root that vanishes.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "server/client_sockets.h"
#include "server/download_check.h"
#include "server/file_server_fixture.h"

namespace lumivo {
namespace {

class FileFaultTest : public FileServerTest {};

TEST_F(FileFaultTest, FileChangedWhileBeingSentIsWholeOrVisiblyCut) {
  // Larger than everything the system buffers between the two ends.
  const Bytes content = Pattern(32 * 1024 * 1024, 4);
  const std::string path = tree_.PathOf("big.bin").string();
  struct Case {
    const char* what;
    std::function<void()> change;
    Download expected;
  };
  const Case cases[] = {
      {"deleted", [&] { ASSERT_EQ(unlink(path.c_str()), 0); }, Download::Complete},
      {"truncated to nothing", [&] { ASSERT_EQ(truncate(path.c_str(), 0), 0); }, Download::Cut},
      {"truncated to half", [&] { ASSERT_EQ(truncate(path.c_str(), content.size() / 2), 0); }, Download::Cut},
      {"grown", [&] { std::ofstream(path, std::ios::binary | std::ios::app) << Pattern(1 << 20, 9); },
       Download::Complete},
      {"made unreadable", [&] { ASSERT_EQ(chmod(path.c_str(), 0), 0); }, Download::Complete},
      {"replaced by another file", [&] {
         tree_.Write("other.bin", Pattern(1000, 7));
         ASSERT_EQ(rename(tree_.PathOf("other.bin").string().c_str(), path.c_str()), 0);
       }, Download::Complete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree_.Write("big.bin", content);
    TcpSocket client;
    ASSERT_TRUE(client.Create() && SetReceiveBuffer(client.Handle(), 16 * 1024));
    ASSERT_TRUE(client.Connect("127.0.0.1", port_));
    ASSERT_TRUE(client.Send(Get("/big.bin")));
    // The header and a first part are here: the file is open and being sent.
    Bytes got, part;
    while (got.size() < 100000 && client.Receive(part, 10)) got += part;
    ASSERT_GE(got.size(), 100000u);
    c.change();
    bool closed = false;
    got += ReceiveUntilClosed(client, 30, &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(NameOf(Judge(got, content)), NameOf(c.expected)) << got.size() << " bytes";
    EXPECT_TRUE(AllReleased());
    chmod(path.c_str(), 0644);
  }
  EXPECT_EQ(Judge(Fetch(Get("/page.htm")), page_), Download::Complete);
}

TEST_F(FileFaultTest, SpecialFilesInTheWebRootAreNotFoundAndNeverHoldAWorker) {
  const std::string root = tree_.Root();
  ASSERT_EQ(mkfifo((root + "/fifo.htm").c_str(), 0644), 0);
  // A unix socket file, bound and listening, so that an open would connect or hang.
  const int unixSocket = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(unixSocket, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = root + "/socket.htm";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(bind(unixSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(unixSocket, 1), 0);
  // Devices behind links: one endless, one empty, one that blocks a reader.
  ASSERT_EQ(symlink("/dev/zero", (root + "/zero.bin").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", (root + "/null.bin").c_str()), 0);
  ASSERT_EQ(symlink("/dev/tty", (root + "/tty.bin").c_str()), 0);
  ASSERT_EQ(mkfifo((root + "/index.htm").c_str(), 0644), 0);

  for (const char* target : {"/fifo.htm", "/socket.htm", "/zero.bin", "/null.bin", "/tty.bin", "/", "/fifo.htm/"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(NameOf(Judge(Fetch(Get(target)), page_)), NameOf(Download::NotFound));
    EXPECT_TRUE(AllReleased());
  }
  EXPECT_EQ(Judge(Fetch(Get("/page.htm")), page_), Download::Complete);
  close(unixSocket);
}

TEST_F(FileFaultTest, WebRootThatVanishesAndComesBack) {
  const std::filesystem::path root = tree_.Path();
  const std::filesystem::path away = root.string() + "-away";
  struct Step {
    const char* what;
    std::function<void()> act;
    Download expected;
  };
  const Step steps[] = {
      {"renamed away", [&] { std::filesystem::rename(root, away); }, Download::NotFound},
      {"put back", [&] { std::filesystem::rename(away, root); }, Download::Complete},
      {"removed", [&] { std::filesystem::remove_all(root); }, Download::NotFound},
      {"made again", [&] { tree_.Write("page.htm", page_); }, Download::Complete},
      {"replaced by a file", [&] {
         std::filesystem::remove_all(root);
         std::ofstream(root.string(), std::ios::binary) << "not a folder";
       }, Download::NotFound},
      {"a folder again", [&] {
         std::filesystem::remove(root);
         tree_.Write("page.htm", page_);
       }, Download::Complete},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(NameOf(Judge(Fetch(Get("/page.htm")), page_)), NameOf(step.expected));
    EXPECT_TRUE(server_->Serving());
  }
}

}  // namespace
}  // namespace lumivo
