// Making a client's file name one that is safe to create and serve on both systems.
#include "upload/upload_name.h"

#include <string_view>
#include <vector>

#include "base/random_bytes.h"
#include "base/utf8.h"

namespace lumivo {
namespace {

// Every part file's name starts so: the dot hides it on Linux and from every listing.
constexpr std::string_view kPartPrefix = ".lumivo-part-";
constexpr std::size_t kPartRandomBytes = 8;
// What a name with nothing usable left is saved as.
constexpr char kMadeUpName[] = "upload";
// An extension longer than this is no extension worth keeping when the name is cut.
constexpr std::size_t kLongestKeptExtension = 32;

// Names Windows takes for devices in any folder, with any extension.
constexpr const char* kDeviceNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The lengths of the characters of text: UTF-8 when it is that, else two-byte GBK
// characters beside ASCII, so that a cut or a "\" never splits one.
std::vector<std::size_t> Characters(const Text& text) {
  std::vector<std::size_t> lengths;
  const bool utf8 = IsStrictUtf8(text);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    if (utf8) {
      length = Utf8Length(text, at);
    } else if (static_cast<unsigned char>(text[at]) >= 0x80 && at + 1 < text.size()) {
      length = 2;
    }
    if (length == 0) length = 1;
    lengths.push_back(length);
    at += length;
  }
  return lengths;
}

// text cut to at most limit bytes at a character's end.
Text CutAtCharacter(const Text& text, std::size_t limit) {
  std::size_t end = 0;
  for (std::size_t length : Characters(text)) {
    if (end + length > limit) break;
    end += length;
  }
  return text.substr(0, end);
}

bool IsDeviceName(const Text& name) {
  Text base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = Upper(c);
  for (const char* device : kDeviceNames) {
    if (base == device) return true;
  }
  if (base.size() >= 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0)) {
    // COM1-COM9 and LPT1-LPT9, and the superscript-digit spellings Windows also takes.
    const Text tail = base.substr(3);
    if (tail.size() == 1 && tail[0] >= '0' && tail[0] <= '9') return true;
    if (tail.size() <= 2 && HasNonAscii(tail)) return true;
  }
  return false;
}

void TrimEnds(Text& name) {
  const std::size_t first = name.find_first_not_of(". ");
  if (first == Text::npos) {
    name.clear();
    return;
  }
  name.erase(0, first);
  name.erase(name.find_last_not_of(". ") + 1);
}

// Where name's extension starts (its last "."), or its size when it has none worth keeping.
std::size_t ExtensionStart(const Text& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == Text::npos || dot == 0 || name.size() - dot > kLongestKeptExtension) return name.size();
  return dot;
}

}  // namespace

Text SafeUploadName(const Text& clientName) {
  // The last component, and every character either system refuses made "_".
  Text name;
  std::size_t at = 0;
  for (std::size_t length : Characters(clientName)) {
    const char c = clientName[at];
    if (length == 1 && (c == '/' || c == '\\')) {
      name.clear();
    } else if (length == 1 && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
                               std::string_view("<>:\"|?*").find(c) != std::string_view::npos)) {
      name += '_';
    } else {
      name.append(clientName, at, length);
    }
    at += length;
  }
  TrimEnds(name);
  if (name.empty()) return kMadeUpName;
  if (IsDeviceName(name)) name = "_" + name;
  if (name.size() > kLongestUploadName) {
    const std::size_t dot = ExtensionStart(name);
    const Text extension = name.substr(dot);
    name = CutAtCharacter(name.substr(0, dot), kLongestUploadName - extension.size()) + extension;
    TrimEnds(name);
    if (name.empty()) return kMadeUpName;
  }
  return name;
}

Text NumberedName(const Text& name, int n) {
  if (n <= 0) return name;
  const std::size_t dot = ExtensionStart(name);
  const Text extension = name.substr(dot);
  const Text counter = " (" + std::to_string(n) + ")";
  Text stem = name.substr(0, dot);
  if (stem.size() + counter.size() + extension.size() > kLongestUploadName) {
    stem = CutAtCharacter(stem, kLongestUploadName - counter.size() - extension.size());
  }
  return stem + counter + extension;
}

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
