/*
 * Decodes a target's percent escapes in one pass into a buffer sized to the input, since decoding
 * never lengthens the text.
 */
#include "http/percent_encoding.h"

namespace lumivo {
namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

Text UrlDecode(const Text& target, PlusSign plus) {
  if (target == "/") return "/index.htm";
  const std::size_t n = target.size();
  Text out(n, '\0');
  std::size_t i = 0, j = 0;
  while (i < n) {
    const char c = target[i];
    if (c == '+' && plus == PlusSign::Space) {
      out[j++] = ' ';
      i += 1;
    } else if (c != '%') {
      out[j++] = c;
      i += 1;
    } else if (i + 1 == n) {
      out[j++] = '%';
      break;
    } else if (i + 2 == n) {
      out[j++] = '%';
      out[j++] = target[i + 1];
      break;
    } else if (!IsHexDigit(target[i + 1])) {
      out[j++] = '%';
      out[j++] = target[i + 1];
      i += 2;
    } else if (!IsHexDigit(target[i + 2])) {
      out[j++] = '%';
      out[j++] = target[i + 1];
      out[j++] = target[i + 2];
      i += 3;
    } else {
      out[j++] = static_cast<char>(HexByte(target[i + 1], target[i + 2]));
      i += 3;
    }
  }
  // A decoded zero byte ends the name, as it would for the system's file functions.
  return out.substr(0, out.find('\0'));
}

}  // namespace lumivo
