// LocalAddress on the machine the tests run on: whatever its adapters, the
// answer is empty or one dotted IPv4 address.
#include <gtest/gtest.h>

#include "window/local_address.h"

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
