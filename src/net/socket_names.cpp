// Dotted address text and name lookup: the same thread-safe calls on both systems,
// only their headers differ.
#include "net/socket_sys.h"

#include <cstring>
#include <memory>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#endif

namespace lumivo {
namespace sys {

bool ParseDotted(const Text& text, std::uint32_t& address) {
  const auto parsed = inet_addr(text.c_str());
  if (parsed == INADDR_NONE) return false;
  address = ntohl(parsed);
  return true;
}

bool ResolveName(const Text& name, std::uint32_t& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return false;
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, &freeaddrinfo);
  if (found == nullptr || found->ai_addr == nullptr || found->ai_family != AF_INET ||
      found->ai_addrlen < sizeof(sockaddr_in)) {
    return false;
  }
  sockaddr_in first{};
  std::memcpy(&first, found->ai_addr, sizeof first);
  address = ntohl(first.sin_addr.s_addr);
  return true;
}

Text AddressText(std::uint32_t address) {
  in_addr raw{};
  raw.s_addr = htonl(address);
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &raw, text, sizeof text) == nullptr) return Text();
  return Text(text);
}

}  // namespace sys
}  // namespace lumivo
