#include "http/address_key.h"

#include "base/random_bytes.h"

namespace lumivo {

std::optional<Text> NewAddressKey() {
  // Bytes at or above the largest multiple of the alphabet's size are drawn again,
  // so that every character is equally likely.
  constexpr unsigned kFairLimit = 256 - 256 % kAddressKeyAlphabetSize;
  Text key;
  while (key.size() < kAddressKeyLength) {
    unsigned char drawn[kAddressKeyLength];
    if (!RandomBytes(drawn, sizeof drawn)) return std::nullopt;
    for (const unsigned char byte : drawn) {
      if (byte < kFairLimit && key.size() < kAddressKeyLength) key += kAddressKeyAlphabet[byte % kAddressKeyAlphabetSize];
    }
  }
  return key;
}

KeyPlace PlaceOfKey(const Text& target, const Text& key) {
  if (key.empty()) return KeyPlace::Outside;
  // Every key byte is compared whatever came before; only the target's length, which
  // the client knows, decides which byte of it stands against which.
  unsigned difference = target.empty() || target[0] != '/' ? 1u : 0u;
  for (std::size_t at = 0; at < key.size(); ++at) {
    const unsigned char sent = at + 1 < target.size() ? static_cast<unsigned char>(target[at + 1]) : 0u;
    difference |= sent ^ static_cast<unsigned char>(key[at]);
  }
  if (difference != 0) return KeyPlace::Outside;
  if (target.size() == key.size() + 1) return KeyPlace::Bare;
  return target[key.size() + 1] == '/' ? KeyPlace::Inside : KeyPlace::Outside;
}

}  // namespace lumivo
