// Loopback helpers for tests that use real sockets: a fixture that starts the
// network for each test, a listener on 127.0.0.1 and a connected stream pair.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "net/tcp_socket.h"

namespace lumivo {

constexpr char kLoopback[] = "127.0.0.1";

// Starts the network before each test and cleans it up after.
class NetFixture : public ::testing::Test {
 protected:
  NetFixture() { Network.Start(); }
  WinsockInit Network;
};

// Makes listener a stream socket listening on 127.0.0.1 at a port the system picks.
bool ListenOnLoopback(TcpSocket& listener, std::uint16_t& port);

// A stream connection over 127.0.0.1: Client connected, Server its accepted end.
struct LoopbackPair {
  TcpSocket Client;
  TcpSocket Server;
};

// Connects pair.Client to a fresh listener and accepts into pair.Server.
bool ConnectPair(LoopbackPair& pair);

// Seconds passed since start, for checking that a call ended within a bound.
double SecondsSince(std::chrono::steady_clock::time_point start);

}  // namespace lumivo
