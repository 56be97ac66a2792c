// Windows: the IP Helper's adapter list, and its choice of interface for the
// default route. Both read the system's tables; neither sends a packet.
#include "net/local_address.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstring>

namespace lumivo {

namespace {

// The size the documentation suggests to start with; enough for most machines in one call.
constexpr ULONG kFirstBufferSize = 15 * 1024;
// The adapter set may grow between the size answer and the next call; a few tries settle it.
constexpr int kListTries = 4;

}  // namespace

std::optional<std::vector<NetworkAdapter>> SystemAdapters() {
  // 0.0.0.0 matches the default route alone, so its best interface is the default route's.
  DWORD defaultInterface = 0;
  bool hasDefault = GetBestInterface(0, &defaultInterface) == NO_ERROR;

  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER |
                      GAA_FLAG_SKIP_FRIENDLY_NAME;
  ULONG size = kFirstBufferSize;
  // Of 8-byte words, so that the records written into it are aligned.
  std::vector<std::uint64_t> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int tries = 0; tries < kListTries && result == ERROR_BUFFER_OVERFLOW; ++tries) {
    buffer.assign(size / sizeof(std::uint64_t) + 1, 0);
    size = static_cast<ULONG>(buffer.size() * sizeof(std::uint64_t));
    result = GetAdaptersAddresses(AF_INET, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()),
                                  &size);
  }
  if (result == ERROR_NO_DATA) return std::vector<NetworkAdapter>{};
  if (result != NO_ERROR) return std::nullopt;

  std::vector<NetworkAdapter> listed;
  for (auto* record = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); record; record = record->Next) {
    // The old adapter list left the loopback pseudo-interface out; so does this one.
    if (record->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
    NetworkAdapter& adapter = listed.emplace_back();
    adapter.index = record->IfIndex;
    adapter.defaultRoute = hasDefault && record->IfIndex == defaultInterface;
    for (auto* unicast = record->FirstUnicastAddress; unicast; unicast = unicast->Next) {
      const SOCKADDR* address = unicast->Address.lpSockaddr;
      if (!address || address->sa_family != AF_INET ||
          unicast->Address.iSockaddrLength < static_cast<INT>(sizeof(sockaddr_in))) {
        continue;
      }
      sockaddr_in ipv4;
      std::memcpy(&ipv4, address, sizeof(ipv4));
      adapter.ipv4.push_back(ntohl(ipv4.sin_addr.s_addr));
    }
  }
  return listed;
}

}  // namespace lumivo
