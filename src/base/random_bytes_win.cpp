/*
 * Fills a buffer from the system-preferred random generator of Windows, returning false at the
 * first call that fails.
 */
#include "base/random_bytes.h"

#include <windows.h>
#include <bcrypt.h>

#include <climits>

namespace lumivo {

bool RandomBytes(unsigned char* out, std::size_t count) {
  while (count > 0) {
    // BCryptGenRandom takes a ULONG length, so a larger count is filled in pieces of ULONG_MAX
    // bytes.
    const ULONG piece = count > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(count);
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
    out += piece;
    count -= piece;
  }
  return true;
}

}  // namespace lumivo
