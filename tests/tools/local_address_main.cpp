// lumivo_local_address: prints the address the URL box would show, on a line of
// its own, and the adapter table it was chosen from on the error output, so
// that a script can check the choice on adapters it made itself.
#include <cstdio>

#include "net/local_address.h"

int main() {
  auto adapters = lumivo::SystemAdapters();
  if (!adapters) {
    std::fprintf(stderr, "the adapter query failed\n");
  } else {
    for (const lumivo::NetworkAdapter& adapter : *adapters) {
      std::fprintf(stderr, "adapter %u%s:", static_cast<unsigned>(adapter.index),
                   adapter.defaultRoute ? " (default route)" : "");
      for (std::uint32_t address : adapter.ipv4) {
        std::fprintf(stderr, " %u.%u.%u.%u", static_cast<unsigned>(address >> 24), static_cast<unsigned>(address >> 16 & 255),
                     static_cast<unsigned>(address >> 8 & 255), static_cast<unsigned>(address & 255));
      }
      std::fprintf(stderr, "\n");
    }
  }
  std::printf("%s\n", lumivo::LocalAddress().c_str());
  return 0;
}
