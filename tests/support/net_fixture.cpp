#include "support/net_fixture.h"

namespace lumivo {

bool ListenOnLoopback(TcpSocket& listener, std::uint16_t& port) {
  Text address;
  return listener.Create() && listener.Bind(0, Text(kLoopback)) && listener.Listen() &&
         listener.BoundAddress(address, port) && port != 0;
}

bool ConnectPair(LoopbackPair& pair) {
  TcpSocket listener;
  std::uint16_t port = 0;
  return ListenOnLoopback(listener, port) && pair.Client.Create() &&
         pair.Client.Connect(kLoopback, port) && listener.Accept(pair.Server);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace lumivo
