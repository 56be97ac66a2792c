// WinsockInit on Windows: sockets exist only between a successful Start and the
// cleanup of that same object, and an object that never started cleans nothing up.
// These tests run without the fixture, so that they alone start the network.
#include <gtest/gtest.h>

#include <winsock2.h>

#include "net/tcp_socket.h"

namespace lumivo {
namespace {

TEST(WinsockInitTest, SocketsNeedAStartedNetwork) {
  TcpSocket socket;
  EXPECT_FALSE(socket.Create());
  EXPECT_EQ(socket.Handle(), kFailedSocket);
  EXPECT_EQ(socket.LastError(), WSANOTINITIALISED);
  {
    WinsockInit network;
    network.Start();
    ASSERT_EQ(network.StartResult(), 0);
    EXPECT_TRUE(socket.Create());  // a failed Create may be tried again
    socket.Close();
  }
  // The object's end cleaned the network up again.
  EXPECT_FALSE(socket.Create());
  EXPECT_EQ(socket.LastError(), WSANOTINITIALISED);
}

TEST(WinsockInitTest, OnlyTheStartThatSucceededIsCleanedUp) {
  WinsockInit network;
  network.Start();
  ASSERT_EQ(network.StartResult(), 0);
  network.Start();  // a second Start adds nothing to clean up
  {
    WinsockInit neverStarted;
    EXPECT_EQ(neverStarted.StartResult(), 0);
  }
  TcpSocket socket;
  EXPECT_TRUE(socket.Create());
}

}  // namespace
}  // namespace lumivo
