#include "window/window_rules.h"

#include <algorithm>
#include <string>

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

}  // namespace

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
