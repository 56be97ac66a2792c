// LocalAddress: the IPv4 address the URL box shows, the first address of the
// machine's last network adapter in the order the system lists its adapters.
#pragma once

#include "base/gbk_text.h"

namespace lumivo {

// The longest dotted IPv4 text, "255.255.255.255".
constexpr int kAddressTextLimit = 15;

// The last adapter's first IPv4 address as dotted text; "0.0.0.0" when that adapter
// has no IPv4 address; the empty text when there is no adapter or the query fails.
// Loopback adapters do not count. Asks the system afresh on every call.
Text LocalAddress();

}  // namespace lumivo
