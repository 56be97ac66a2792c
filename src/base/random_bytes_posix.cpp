#include "base/random_bytes.h"

#include <sys/random.h>

#include <cerrno>

namespace lumivo {

bool RandomBytes(unsigned char* out, std::size_t count) {
  while (count > 0) {
    // Blocks only until the kernel's pool was first filled, early in the boot.
    const ssize_t got = getrandom(out, count, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace lumivo
