// The private address: a random key as the first segment of every address served,
// and how a request target is judged against it.
#pragma once

#include <cstddef>
#include <optional>

#include "base/gbk_text.h"

namespace lumivo {

// Lower-case letters and digits without 0 o 1 l i: no escaping in a URL, and nothing
// read aloud or typed from a screen is mistaken for another character.
inline constexpr char kAddressKeyAlphabet[] = "23456789abcdefghjkmnpqrstuvwxyz";
inline constexpr std::size_t kAddressKeyAlphabetSize = sizeof kAddressKeyAlphabet - 1;
// Characters of a key: 31^16 is about 2^79, beyond guessing over a network.
inline constexpr std::size_t kAddressKeyLength = 16;

// A new key of kAddressKeyLength characters drawn evenly from kAddressKeyAlphabet
// with the system's random source; nothing when the source fails.
std::optional<Text> NewAddressKey();

// Where a request's target stands against the key.
enum class KeyPlace {
  Outside,  // not under the key: answered as a missing file
  Bare,     // exactly "/" + key: sent on to "/" + key + "/"
  Inside,   // "/" + key + "/" and more: served with the key taken off
};

// Judges target (as received, query cut off) against key in a time that depends on
// the key's length only, so that answers' timing does not spell the key out. An
// empty key matches nothing.
KeyPlace PlaceOfKey(const Text& target, const Text& key);

}  // namespace lumivo
