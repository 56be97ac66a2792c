// Reading a two-digit escape with the system's own number parser, as "0x" and the digits.
#include "http/percent_encoding.h"

#include <windows.h>
#include <shlwapi.h>

namespace lumivo {

unsigned char HexByte(char high, char low) {
  const char digits[] = {'0', 'x', high, low, '\0'};
  LONGLONG value = 0;
  if (!StrToInt64ExA(digits, STIF_SUPPORT_HEX, &value)) return 0;  // unreachable for two hex digits
  return static_cast<unsigned char>(value & 0xFF);
}

}  // namespace lumivo
