// Reading a two-digit escape on systems without the Windows number parser.
#include "http/percent_encoding.h"

namespace lumivo {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

}  // namespace

unsigned char HexByte(char high, char low) {
  return static_cast<unsigned char>(HexValue(high) * 16 + HexValue(low));
}

}  // namespace lumivo
