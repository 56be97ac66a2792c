#include "window/window_rules.h"

#include <algorithm>
#include <string>

#include "base/file_sys.h"
#include "base/gbk_convert.h"
#include "http/percent_encoding.h"
#include "window/window_texts.h"

namespace lumivo {

namespace {

// Beyond every port and arrow value, so that adding one cannot overflow.
constexpr std::int64_t kReadCeiling = 1000000000;

// The whole number a text starts with: white space skipped, a sign, the digits up
// to the first other character; no digits read as 0, huge ones stop at kReadCeiling.
std::int64_t LeadingWholeNumber(const Text& text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  std::int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > kReadCeiling) value = kReadCeiling;
  }
  return negative ? -value : value;
}

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text without white space at either end; the full-width space (A1 A1) counts,
// found only where a character begins.
Text WithoutWhiteEnds(const Text& text) {
  std::size_t first = text.size();
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const bool lead = static_cast<unsigned char>(text[at]) >= 0x80 && at + 1 < text.size();
    const std::size_t length = lead ? 2 : 1;
    const bool white = lead ? text.compare(at, 2, "\xA1\xA1") == 0 : IsWhite(text[at]);
    if (!white) {
      first = std::min(first, at);
      end = at + length;
    }
    at += length;
  }
  return first < end ? text.substr(first, end - first) : Text();
}

bool StartsWithIgnoringCase(const Text& text, const Text& start) {
  return text.size() >= start.size() && Lower(text.substr(0, start.size())) == start;
}

// The local path a file:// URI names, GBK; empty when it names none here.
Text FileUriPath(const Text& uri) {
  constexpr char kScheme[] = "file://";
  const Text rest = uri.substr(sizeof(kScheme) - 1);
  const std::size_t slash = rest.find('/');
  if (slash == Text::npos) return Text();
  const Text host = rest.substr(0, slash);
  // Escapes stand for UTF-8 bytes, so the text is read as UTF-8 around them. A zero
  // byte would cut the name short and name another folder.
  const std::string utf8Path = GbkToUtf8(rest.substr(slash));
  if (utf8Path.find("%00") != std::string::npos) return Text();
  const std::string decoded = utf8Path == "/" ? utf8Path : UrlDecode(utf8Path, PlusSign::Plus);
  const Text path = Utf8ToGbk(decoded);
  if (GbkToUtf8(path) != decoded) return Text();
  return LocalPathOfUri(Lower(host) == "localhost" ? Text() : host, path);
}

}  // namespace

ControlStates ControlsWhile(bool serving) {
  return {.startEnabled = !serving,
          .stopEnabled = true,
          .settingsEditable = !serving,
          .arrowsEnabled = !serving,
          .browseEnabled = !serving};
}

Text PastedFolder(const Text& text) {
  Text folder = WithoutWhiteEnds(text);
  if (folder.size() >= 2 && (folder.front() == '"' || folder.front() == '\'') && folder.back() == folder.front()) {
    folder = WithoutWhiteEnds(folder.substr(1, folder.size() - 2));
  }
  return StartsWithIgnoringCase(folder, "file://") ? FileUriPath(folder) : folder;
}

Text UrlText(const Text& portText, const Text& address) {
  const std::uint16_t port = PortNumber(portText);
  Text url = "http://" + address;
  if (port != 0 && port != kHttpPort) url.append(":").append(std::to_string(port));
  return url + "/";
}

Text ArrowStep(const Text& portText, Arrow arrow) {
  std::int64_t next = LeadingWholeNumber(portText) + (arrow == Arrow::Up ? 1 : -1);
  if (next < kArrowLowest || next > kArrowHighest) next = arrow == Arrow::Up ? kArrowLowest : kArrowHighest;
  return std::to_string(next);
}

bool PortKeyAccepted(char32_t character) {
  bool control = character < 0x20 || character == 0x7F;
  return control || (character >= '0' && character <= '9') || character == '-';
}

int QrModulePixels(int modules) {
  return modules > 0 ? std::max(kQrModulePixels, kQrLeastPictureSide / modules) : kQrModulePixels;
}

}  // namespace lumivo
