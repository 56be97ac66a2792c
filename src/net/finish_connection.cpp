#include "net/finish_connection.h"

#include <chrono>

namespace lumivo {

void FinishConnection(TcpSocket& connection) {
  if (!connection.FinishSending()) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLingerTimeLimit);
  Bytes dropped;
  while (std::chrono::steady_clock::now() < deadline && connection.Receive(dropped, kLingerQuietLimit)) {
  }
}

}  // namespace lumivo
