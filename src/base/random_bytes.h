// Bytes from the system's random source, fit for secrets.
#pragma once

#include <cstddef>

namespace lumivo {

// Fills count bytes at out from the system's random source (getrandom, BCryptGenRandom);
// false when the source gave fewer, which leaves out unfit for any secret.
bool RandomBytes(unsigned char* out, std::size_t count);

}  // namespace lumivo
