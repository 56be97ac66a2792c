// The choice of the URL box's address, the same on both systems.
#include "net/local_address.h"

#include "net/socket_sys.h"

namespace lumivo {

namespace {

// Neither 0.0.0.0 (a card without a lease), nor link-local (a card that found no
// DHCP server), nor loopback: no other machine reaches such an address.
bool IsUsable(std::uint32_t address) {
  return address != 0 && (address >> 16) != 0xA9FE && (address >> 24) != 127;
}

// The adapter's first usable address, if it has one.
std::optional<std::uint32_t> FirstUsable(const NetworkAdapter& adapter) {
  for (std::uint32_t address : adapter.ipv4) {
    if (IsUsable(address)) return address;
  }
  return std::nullopt;
}

}  // namespace

Text ChooseLocalAddress(const std::vector<NetworkAdapter>& adapters) {
  // The default route's adapter is the system's own pick for traffic leaving the
  // LAN, so it faces the network the phone is on; bridges of containers and
  // virtual machines and VPN adapters listed after it do not.
  for (const NetworkAdapter& adapter : adapters) {
    if (!adapter.defaultRoute) continue;
    if (auto address = FirstUsable(adapter)) return sys::AddressText(*address);
  }
  for (auto adapter = adapters.rbegin(); adapter != adapters.rend(); ++adapter) {
    if (auto address = FirstUsable(*adapter)) return sys::AddressText(*address);
  }
  if (adapters.empty()) return {};
  const NetworkAdapter& last = adapters.back();
  return sys::AddressText(last.ipv4.empty() ? 0 : last.ipv4.front());
}

Text LocalAddress() {
  auto adapters = SystemAdapters();
  if (!adapters) return {};
  return ChooseLocalAddress(*adapters);
}

}  // namespace lumivo
