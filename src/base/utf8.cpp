#include "base/utf8.h"

namespace lumivo {

// An over-long form such as C0 AE is refused, so it never stands for a dot in a name.
std::size_t Utf8Length(const Text& text, std::size_t at, bool cut) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  const std::size_t held = text.size() - at < length ? text.size() - at : length;
  if (held < length && !cut) return 0;
  for (std::size_t k = 1; k < held; ++k) {
    const auto byte = static_cast<unsigned char>(text[at + k]);
    if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return 0;
  }
  return held;
}

bool IsStrictUtf8(const Text& text, bool cut) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8Length(text, at, cut);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace lumivo
