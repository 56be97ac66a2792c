// What the socket object needs of Linux in particular: descriptors above 1023,
// descriptors 0-2 kept off sockets, no SIGPIPE, and running out of descriptors.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "net/socket_sys.h"
#include "support/net_fixture.h"

namespace lumivo {
namespace {

using TcpSocketPosixTest = NetFixture;

constexpr int kHighDescriptor = 1500;  // above the 1023 that select can watch

// Sets the soft descriptor limit for the life of the object, then puts it back.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    Saved_ = getrlimit(RLIMIT_NOFILE, &Old_) == 0;
    if (!Saved_ || soft > Old_.rlim_max) return;
    rlimit wanted = Old_;
    wanted.rlim_cur = soft;
    Set_ = setrlimit(RLIMIT_NOFILE, &wanted) == 0;
  }
  ~DescriptorLimit() {
    if (Set_) setrlimit(RLIMIT_NOFILE, &Old_);
  }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;
  bool Set() const { return Set_; }

 private:
  rlimit Old_{};
  bool Saved_ = false;
  bool Set_ = false;
};

// The lowest descriptor not in use.
int LowestFreeDescriptor() {
  const int probe = fcntl(0, F_DUPFD_CLOEXEC, 0);
  if (probe != -1) close(probe);
  return probe;
}

// Hands socket a descriptor at or above kHighDescriptor for the new socket low. The low descriptor is closed as it is: the
// object's Close would shut the socket itself down.
bool TakeHigh(TcpSocket& socket, SocketHandle low) {
  if (low == kFailedSocket) return false;
  const int high = fcntl(low, F_DUPFD_CLOEXEC, kHighDescriptor);
  close(low);
  if (high == -1) return false;
  socket.Handle(high);
  return true;
}

// Runs body in a child process and returns its exit status as waitpid gives it.
int InChild(int (*body)()) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (child == -1 || waitpid(child, &status, 0) != child) return -1;
  return status;
}

TEST_F(TcpSocketPosixTest, DescriptorsAbove1023WaitAndCarryData) {
  DescriptorLimit limit(kHighDescriptor + 100);
  if (!limit.Set()) GTEST_SKIP() << "the hard descriptor limit is too low";
  TcpSocket listener, client, server;
  ASSERT_TRUE(TakeHigh(listener, sys::OpenSocket(false)));
  ASSERT_TRUE(listener.Bind(0, Text(kLoopback)));
  ASSERT_TRUE(listener.Listen());
  Text address;
  std::uint16_t port = 0;
  ASSERT_TRUE(listener.BoundAddress(address, port));
  ASSERT_TRUE(client.Create());
  ASSERT_TRUE(client.Connect(kLoopback, port));
  sys::Endpoint peer;
  bool peerKnown = false;
  ASSERT_TRUE(TakeHigh(server, sys::AcceptSocket(listener.Handle(), &peer, &peerKnown)));
  EXPECT_GE(server.Handle(), kHighDescriptor);

  Bytes data;
  EXPECT_FALSE(server.Receive(data, 0));  // a wait that sees nothing
  ASSERT_TRUE(client.Send("ping", 1));
  ASSERT_TRUE(server.Receive(data, 2));
  EXPECT_EQ(data, "ping");
  ASSERT_TRUE(server.Send("pong", 1));
  ASSERT_TRUE(client.Receive(data, 2));
  EXPECT_EQ(data, "pong");
}

// In the child: with 0, 1 and 2 closed, Start reopens them and ignores SIGPIPE,
// and no socket is given 0. The exit code names the first thing that went wrong.
int StartWithStandardDescriptorsClosed() {
  signal(SIGPIPE, SIG_DFL);
  for (int fd = 0; fd < 3; ++fd) close(fd);
  WinsockInit network;
  network.Start();
  if (network.StartResult() != 0) return 10;
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) return 11 + fd;
  }
  struct sigaction action {};
  if (sigaction(SIGPIPE, nullptr, &action) != 0 || action.sa_handler != SIG_IGN) return 14;
  TcpSocket socket;
  if (!socket.Create()) return 15;
  return socket.Handle() > 2 ? 0 : 16;
}

TEST(TcpSocketPosixStartTest, StartReopensClosedStandardDescriptors) {
  const int status = InChild(StartWithStandardDescriptorsClosed);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// In the child, where SIGPIPE ends the process: a send to a gone peer must fail
// instead. Exits 0 when Send reported the failure.
int SendToAGonePeerWithSigpipeLive() {
  signal(SIGPIPE, SIG_DFL);
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 10;
  close(ends[1]);
  TcpSocket socket;
  socket.Handle(ends[0]);
  return socket.Send("x", 1) ? 11 : 0;
}

TEST(TcpSocketPosixStartTest, SendToAGonePeerFailsWithoutASignal) {
  const int status = InChild(SendToAGonePeerWithSigpipeLive);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(TcpSocketPosixTest, RunningOutOfDescriptorsFailsCreateAndPassingAccept) {
  TcpSocket listener, client, created, accepted;
  std::uint16_t port = 0;
  ASSERT_TRUE(ListenOnLoopback(listener, port));
  ASSERT_TRUE(client.Create());
  ASSERT_TRUE(client.Connect(kLoopback, port));  // queued until accepted
  {
    DescriptorLimit limit(static_cast<rlim_t>(LowestFreeDescriptor()));
    ASSERT_TRUE(limit.Set());
    EXPECT_FALSE(created.Create());
    EXPECT_EQ(created.LastError(), EMFILE);
    EXPECT_EQ(created.Handle(), kFailedSocket);
    created.Close();
    EXPECT_EQ(created.Handle(), kFailedSocket);

    EXPECT_FALSE(listener.Accept(accepted));
    EXPECT_TRUE(TcpSocket::IsTransientAcceptError(listener.LastError())) << listener.LastError();
    EXPECT_EQ(accepted.Handle(), kNoSocket);
  }
  // Once descriptors are free again, both work; the connection waited.
  EXPECT_TRUE(created.Create());
  EXPECT_TRUE(listener.Accept(accepted));
  ASSERT_TRUE(client.Send("waited", 1));
  Bytes data;
  ASSERT_TRUE(accepted.Receive(data, 2));
  EXPECT_EQ(data, "waited");
}

}  // namespace
}  // namespace lumivo
