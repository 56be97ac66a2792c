// LocalAddress: the IPv4 address the URL box shows, the one a phone on the same
// network can open. The rule that picks it works on a small adapter table, which
// each system fills from its own adapter and route lists.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/gbk_text.h"

namespace lumivo {

// The longest dotted IPv4 text, "255.255.255.255".
constexpr int kAddressTextLimit = 15;

// One network adapter, as the system lists it. Loopback adapters are not listed.
struct NetworkAdapter {
  std::uint32_t index = 0;            // the system's interface index, for messages
  std::vector<std::uint32_t> ipv4;    // its IPv4 addresses in the system's order, host byte order
  bool defaultRoute = false;          // it carries the route the system takes out of the LAN
};

// The address the URL box shows, from adapters in the system's order:
// 1. the first usable address of the adapter that carries the default route;
// 2. else the first usable address of the last adapter that has one;
// 3. else the last adapter's first address, "0.0.0.0" when it has none;
// the empty text when there is no adapter. Usable means not 0.0.0.0, not
// link-local (169.254.0.0/16) and not loopback (127.0.0.0/8).
Text ChooseLocalAddress(const std::vector<NetworkAdapter>& adapters);

// The system's adapters, up and not loopback, in the order the system lists
// them, the default route's adapter marked; nullopt when the query fails.
// Sends no packet.
std::optional<std::vector<NetworkAdapter>> SystemAdapters();

// ChooseLocalAddress over SystemAdapters; the empty text when the query fails.
// Asks the system afresh on every call.
Text LocalAddress();

}  // namespace lumivo
