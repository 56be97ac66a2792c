// Percent-encoding both ways: a target's %XX escapes decoded, and bytes escaped as
// %XX wherever a caller's rule says they cannot stand as they are.
#pragma once

#include "base/gbk_text.h"

namespace lumivo {

// What a "+" in a target stands for: a space in form-style links, itself as browsers write it.
enum class PlusSign { Space, Plus };

// The target with %XX escapes decoded in one pass and "+" read as plus says; malformed
// escapes are copied through, the result ends at a decoded zero byte, and "/" gives "/index.htm".
Text UrlDecode(const Text& target, PlusSign plus = PlusSign::Space);

// The byte two hexadecimal digits give, high digit first (both already known to be hex digits).
unsigned char HexByte(char high, char low);

// text with every byte for which mustEscape is true written as "%" and two upper-case
// hexadecimal digits; every other byte as it stands.
template <typename Rule>
Text PercentEncoded(const Text& text, Rule mustEscape) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  Text out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (mustEscape(byte)) {
      out += '%';
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace lumivo
