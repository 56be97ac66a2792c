// Making a client's file name one that is safe to create and serve on both systems.
#include "upload/upload_name.h"

#include <string_view>
#include <vector>

#include "base/device_names.h"
#include "base/utf8.h"

namespace lumivo {
namespace {

// What a name with nothing usable left is saved as.
constexpr char kMadeUpName[] = "upload";
// An extension longer than this is no extension worth keeping when the name is cut.
constexpr std::size_t kLongestKeptExtension = 32;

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

}  // namespace lumivo
