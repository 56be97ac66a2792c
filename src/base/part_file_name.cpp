// Part file names: a prefix no saved upload can have, then random hexadecimal digits.
#include "base/part_file_name.h"

#include <string_view>

#include "base/random_bytes.h"

namespace lumivo {
namespace {

// Every part file's name starts so: the dot hides it on Linux and from every listing.
constexpr std::string_view kPartPrefix = ".lumivo-part-";
constexpr std::size_t kPartRandomBytes = 8;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool IsPartFileName(const Text& name) {
  if (name.size() < kPartPrefix.size()) return false;
  for (std::size_t i = 0; i < kPartPrefix.size(); ++i) {
    if (Upper(name[i]) != Upper(kPartPrefix[i])) return false;
  }
  return true;
}

Text NewPartFileName() {
  unsigned char random[kPartRandomBytes] = {};
  // A weak name only risks meeting another part, which the exclusive creation refuses.
  RandomBytes(random, sizeof random);
  static constexpr char kHex[] = "0123456789abcdef";
  Text name(kPartPrefix);
  for (unsigned char byte : random) {
    name += kHex[byte >> 4];
    name += kHex[byte & 15];
  }
  return name;
}

}  // namespace lumivo
