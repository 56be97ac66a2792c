// The choice of the URL box's address over adapter tables, and LocalAddress on
// the machine the tests run on: whatever its adapters, the answer is empty or
// one dotted IPv4 address.
#include <gtest/gtest.h>

#include <vector>

#include "net/local_address.h"

namespace lumivo {
namespace {

// True for four decimal fields of 0-255 joined by dots.
bool IsDottedIpv4(const Text& text) {
  int fields = 0, digits = 0, value = 0;
  for (char c : text + ".") {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (++digits > 3 || value > 255) return false;
    } else if (c == '.') {
      if (digits == 0) return false;
      ++fields;
      digits = value = 0;
    } else {
      return false;
    }
  }
  return fields == 4;
}

constexpr std::uint32_t Ip(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return a << 24 | b << 16 | c << 8 | d;
}

struct ChoiceCase {
  const char* what;
  std::vector<NetworkAdapter> adapters;  // in the system's order
  const char* expected;
};

// {index, addresses, carries the default route}
const ChoiceCase kChoiceCases[] = {
    {"no adapter", {}, ""},
    {"the default route's adapter before a container bridge",
     {{2, {Ip(192, 168, 1, 20)}, true}, {3, {Ip(172, 17, 0, 1)}, false}},
     "192.168.1.20"},
    {"the default route's adapter after a virtual machine's",
     {{4, {Ip(192, 168, 56, 1)}, false}, {7, {Ip(10, 0, 0, 5)}, true}, {9, {}, false}},
     "10.0.0.5"},
    {"the default route's adapter: its first usable address",
     {{2, {0, Ip(169, 254, 1, 1), Ip(10, 1, 2, 3), Ip(10, 1, 2, 4)}, true}, {3, {Ip(172, 17, 0, 1)}, false}},
     "10.1.2.3"},
    {"the default route's adapter with only a link-local address: the last usable one",
     {{2, {Ip(192, 168, 0, 7)}, false}, {3, {Ip(169, 254, 8, 9)}, true}, {4, {Ip(172, 17, 0, 1)}, false}},
     "172.17.0.1"},
    {"no default route: the last adapter with a usable address",
     {{2, {Ip(192, 168, 0, 7)}, false},
      {3, {Ip(10, 0, 0, 5), Ip(10, 0, 0, 6)}, false},
      {4, {}, false},
      {5, {0}, false},
      {6, {Ip(169, 254, 3, 3)}, false},
      {7, {Ip(127, 0, 0, 2)}, false}},
     "10.0.0.5"},
    {"neighbours of the reserved blocks are usable",
     {{2, {Ip(169, 253, 255, 255)}, false}, {3, {Ip(169, 255, 0, 1)}, false}, {4, {Ip(126, 255, 255, 255)}, false},
      {5, {Ip(128, 0, 0, 1)}, false}, {6, {Ip(0, 0, 0, 1)}, false}},
     "0.0.0.1"},
    {"nothing usable: the last adapter's first address",
     {{2, {Ip(169, 254, 3, 3)}, false}, {3, {Ip(169, 254, 4, 4), Ip(127, 1, 1, 1)}, false}},
     "169.254.4.4"},
    {"nothing usable, last adapter without an address", {{2, {Ip(169, 254, 3, 3)}, false}, {3, {}, true}}, "0.0.0.0"},
    {"widest address", {{2, {Ip(255, 255, 255, 255)}, true}}, "255.255.255.255"},
};

TEST(LocalAddress, ChoiceOverAdapterTables) {
  for (const ChoiceCase& c : kChoiceCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChooseLocalAddress(c.adapters), c.expected);
  }
}

TEST(LocalAddress, IsEmptyOrOneDottedAddress) {
  Text address = LocalAddress();
  EXPECT_LE(address.size(), static_cast<size_t>(kAddressTextLimit));
  if (!address.empty()) {
    EXPECT_TRUE(IsDottedIpv4(address)) << address;
  }
  // Asked again, the same machine gives the same answer.
  EXPECT_EQ(LocalAddress(), address);
}

}  // namespace
}  // namespace lumivo
