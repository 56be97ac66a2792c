// Running out of descriptors makes accept fail for a while; the server waits it out.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "server/server_fixture.h"
#include "support/blocked_thread.h"

namespace lumivo {
namespace {

// Descriptors filled up to a lowered limit; both undone when it goes.
struct Exhaustion {
  rlimit saved{};
  std::vector<int> fillers;
  ~Exhaustion() {
    for (int fd : fillers) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
  }
};

TEST_F(ServerTest, AcceptOutOfDescriptorsRetriesUntilOneIsFree) {
  Build(ServeMode::Echo);
  const std::uint16_t port = FreePort();
  ASSERT_TRUE(StartOn(port));
  // Blocked in accept, the waiter has its descriptor for the next connection already.
  ASSERT_TRUE(WaitUntilBlockedIn(BlockingCall::Accept));
  auto first = std::make_unique<TcpSocket>();
  auto client = std::make_unique<TcpSocket>();
  ASSERT_TRUE(first->Create());
  ASSERT_TRUE(client->Create());

  bool stillRunning = false;
  bool answered = true;
  {
    Exhaustion exhaustion;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &exhaustion.saved), 0);
    // Fill every descriptor below a lowered limit, so that accept finds none.
    rlimit lowered = exhaustion.saved;
    lowered.rlim_cur = static_cast<rlim_t>(client->Handle() + 64);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    for (int i = 0; i < 4096; ++i) {
      const int fd = dup(STDERR_FILENO);
      if (fd < 0) {
        EXPECT_EQ(errno, EMFILE);
        break;
      }
      exhaustion.fillers.push_back(fd);
    }
    // A waiter already blocked in accept holds a descriptor for the connection to
    // come: a first client uses it up and stays in service, silent.
    // The system hands over a silent client's connection only after a while.
    ASSERT_TRUE(first->Connect("127.0.0.1", port));
    ASSERT_TRUE(WaitInService(1));
    ASSERT_TRUE(client->Connect("127.0.0.1", port));
    ASSERT_TRUE(client->Send("waited"));
    // accept keeps failing: the server neither stops nor takes the client. Proving
    // that nothing happens takes a while; a busy machine only makes it weaker.
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * kAcceptRetryPauseMs));
    stillRunning = server_->Serving();
    Bytes early;
    answered = client->Receive(early, 0);
  }
  EXPECT_TRUE(stillRunning);
  EXPECT_FALSE(answered);
  bool closed = false;
  EXPECT_EQ(ReceiveUntilClosed(*client, 10, &closed), "waited");
  EXPECT_TRUE(closed);
  EXPECT_EQ(window_.ClientLog().size(), 2u);
  first.reset();
  EXPECT_TRUE(StopAndWait());
}

}  // namespace
}  // namespace lumivo
