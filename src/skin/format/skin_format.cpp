/*
 * Parses a skin text, one "key = value" per line, into a Skin. Each entry of kKeys names a Skin
 * member together with the way its value is read, and Store picks that way from the variant
 * alternative the entry holds. ParseSkin fills a local copy and writes the caller's skin only once
 * every key has been given exactly once with a fitting value; otherwise skin stays untouched and
 * error names the line, or the first missing key. ColourText writes a colour in the lowercase
 * #rrggbb form that ReadColour accepts.
 */
#include "skin/format/skin_format.h"

#include <array>
#include <string_view>
#include <variant>

namespace lumivo::skin {

namespace {

constexpr std::size_t kLongestText = 64;
constexpr int kSmallestFont = 6, kLargestFont = 24;
constexpr int kLargestRadius = 16, kLargestBorder = 4;

// A Skin int member with its inclusive bounds.
struct IntRange {
  int Skin::*field;
  int lowest, highest;
};
using Target = std::variant<std::string Skin::*, bool Skin::*, IntRange, Colour Skin::*>;

struct Key {
  std::string_view name;
  Target target;
};

// Keys are matched exactly, case included, by a linear search; seen shares this order, so a
// missing key is reported in table order.
const std::array kKeys = {
    Key{"name", &Skin::name},
    Key{"dark", &Skin::dark},
    Key{"font", &Skin::font},
    Key{"font.size", IntRange{&Skin::fontSize, kSmallestFont, kLargestFont}},
    Key{"corner.radius", IntRange{&Skin::cornerRadius, 0, kLargestRadius}},
    Key{"border.width", IntRange{&Skin::borderWidth, 0, kLargestBorder}},
    Key{"window", &Skin::window},
    Key{"window.gradient", &Skin::windowGradient},
    Key{"text", &Skin::text},
    Key{"text.disabled", &Skin::textDisabled},
    Key{"frame", &Skin::frame},
    Key{"title", &Skin::title},
    Key{"title.gradient", &Skin::titleGradient},
    Key{"title.text", &Skin::titleText},
    Key{"box", &Skin::box},
    Key{"box.text", &Skin::boxText},
    Key{"box.border", &Skin::boxBorder},
    Key{"box.focus", &Skin::boxFocus},
    Key{"button", &Skin::button},
    Key{"button.gradient", &Skin::buttonGradient},
    Key{"button.text", &Skin::buttonText},
    Key{"button.border", &Skin::buttonBorder},
    Key{"button.hover", &Skin::buttonHover},
    Key{"button.pressed", &Skin::buttonPressed},
    Key{"button.disabled", &Skin::buttonDisabled},
    Key{"button.disabled.text", &Skin::buttonDisabledText},
    Key{"group.border", &Skin::groupBorder},
    Key{"group.text", &Skin::groupText},
    Key{"selection", &Skin::selection},
    Key{"selection.text", &Skin::selectionText},
    Key{"scroll.track", &Skin::scrollTrack},
    Key{"scroll.handle", &Skin::scrollHandle},
    Key{"scroll.hover", &Skin::scrollHover},
    Key{"menu", &Skin::menu},
    Key{"menu.text", &Skin::menuText},
    Key{"menu.selection", &Skin::menuSelection},
    Key{"menu.selection.text", &Skin::menuSelectionText},
};

// Strips spaces and tabs at both ends and a carriage return at the end only, so lines ending in CR
// LF read like plain ones; inner spaces stay.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly '#' and six hex digits in either case: "#FF8000" gives 255, 128, 0. c is written only on
// success.
bool ReadColour(std::string_view v, Colour& c) {
  if (v.size() != 7 || v[0] != '#') return false;
  std::uint8_t parts[3];
  for (int i = 0; i < 3; ++i) {
    int high = HexDigit(v[1 + 2 * i]), low = HexDigit(v[2 + 2 * i]);
    if (high < 0 || low < 0) return false;
    parts[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  c = {parts[0], parts[1], parts[2]};
  return true;
}

// At most three digits, so n stays at or below 999 and cannot overflow; no sign is taken, and "08"
// reads as 8.
bool ReadInt(std::string_view v, const IntRange& range, int& out) {
  if (v.empty() || v.size() > 3) return false;
  int n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < range.lowest || n > range.highest) return false;
  out = n;
  return true;
}

// Stores one value; false when it does not fit its key.
bool Store(const Target& target, std::string_view value, Skin& skin) {
  if (auto text = std::get_if<std::string Skin::*>(&target)) {
    // Text of 1 to 64 bytes, kept as written once trimmed.
    if (value.empty() || value.size() > kLongestText) return false;
    skin.**text = std::string(value);
    return true;
  }
  if (auto flag = std::get_if<bool Skin::*>(&target)) {
    // Only lowercase "yes" or "no".
    if (value != "yes" && value != "no") return false;
    skin.**flag = value == "yes";
    return true;
  }
  if (auto range = std::get_if<IntRange>(&target)) return ReadInt(value, *range, skin.*(range->field));
  // The three other alternatives have returned above, so this get always finds a Colour member.
  return ReadColour(value, skin.*std::get<Colour Skin::*>(target));
}

}  // namespace

bool ParseSkin(const char* text, std::size_t size, Skin& skin, std::string& error) {
  Skin read;
  std::array<bool, kKeys.size()> seen{};
  // A null text is read as empty and then fails on the first missing key.
  std::string_view rest(text, text == nullptr ? 0 : size);
  int lineNumber = 0;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = Trim(rest.substr(0, end));
    // A last line with no newline is taken whole and ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    ++lineNumber;
    auto fail = [&](std::string_view why, std::string_view name) {
      error = "line " + std::to_string(lineNumber) + ": ";
      error.append(why).append(name);
      return false;
    };
    // Blank and '#' lines are skipped but still counted, so error numbers match the text.
    if (line.empty() || line.front() == '#') continue;
    if (line.find('\0') != std::string_view::npos) return fail("a zero byte", "");
    // Only the first '=' splits, so a value may itself contain '='.
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return fail("no \"=\"", "");
    std::string_view key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
    std::size_t k = 0;
    while (k < kKeys.size() && kKeys[k].name != key) ++k;
    if (k == kKeys.size()) return fail("unknown key ", key);
    // A key given twice is refused even when both values match.
    if (seen[k]) return fail("given twice: ", key);
    if (!Store(kKeys[k].target, value, read)) return fail("bad value for ", key);
    seen[k] = true;
  }
  // Runs only once every line is read, so a bad line is reported before any missing key.
  for (std::size_t k = 0; k < kKeys.size(); ++k) {
    if (!seen[k]) {
      error = "missing: ";
      error.append(kKeys[k].name);
      return false;
    }
  }
  // The caller's skin is written only here, on full success.
  skin = read;
  error.clear();
  return true;
}

std::string ColourText(Colour c) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s = "#";
  for (std::uint8_t part : {c.r, c.g, c.b}) {
    s += kHex[part >> 4];
    s += kHex[part & 15];
  }
  return s;
}

}  // namespace lumivo::skin
