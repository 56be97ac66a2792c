// The skin format's reader, and the 33 skins as a set: each reads, they differ,
// both light and dark ones are there, and their texts stay readable.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "skin/format/skin_format.h"
#include "skin/skin.h"
#include "skin/skin_sources.h"

namespace lumivo {
namespace {

using skin::Colour;
using skin::ParseSkin;
using skin::Skin;

bool Parse(const std::string& text, Skin& out, std::string& error) {
  return ParseSkin(text.data(), text.size(), out, error);
}

std::vector<Skin> AllSkins() {
  std::vector<Skin> skins;
  for (int n = 1; n <= kSkinCount; ++n) {
    Skin s;
    std::string error;
    EXPECT_TRUE(Parse(SkinSource(n), s, error)) << "skin " << n << ": " << error;
    skins.push_back(s);
  }
  return skins;
}

// Replaces the first line starting with key by line (or removes it when line is empty).
std::string WithLine(std::string text, const std::string& key, const std::string& line) {
  std::size_t at = text.find("\n" + key + " ");
  EXPECT_NE(at, std::string::npos) << key;
  std::size_t end = text.find('\n', at + 1);
  return text.replace(at + 1, end - at - 1 + (line.empty() ? 1 : 0), line);
}

TEST(SkinFormat, ReadsSkinNineAsItsSourceSays) {
  Skin s;
  std::string error;
  ASSERT_TRUE(Parse(SkinSource(9), s, error)) << error;
  EXPECT_EQ(s.name, "Celadon 青瓷");
  EXPECT_FALSE(s.dark);
  EXPECT_EQ(s.font, "WenQuanYi Micro Hei, Microsoft YaHei, SimSun");
  EXPECT_EQ(s.fontSize, 9);
  EXPECT_EQ(s.cornerRadius, 5);
  EXPECT_EQ(s.window, (Colour{0xee, 0xf5, 0xf3}));
  EXPECT_EQ(s.title, (Colour{0x2c, 0x84, 0x79}));
  EXPECT_EQ(skin::ColourText(s.buttonPressed), "#b0d5ce");
}

TEST(SkinFormat, CommentsBlankLinesSpacesAndCarriageReturnsAreAllowed) {
  const std::string source = SkinSource(9);
  Skin plain, spaced;
  std::string error;
  ASSERT_TRUE(Parse(source, plain, error));
  std::string crlf;
  for (char c : source) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  crlf = "# a comment\r\n\r\n   \t\r\n" + WithLine(crlf, "title", "  title\t=   #2c8479  \r");
  ASSERT_TRUE(Parse(crlf, spaced, error)) << error;
  EXPECT_EQ(plain, spaced);
}

TEST(SkinFormat, RefusesWhatIsNotTheFormat) {
  const std::string source = SkinSource(9);
  struct Case {
    const char* what;
    std::string text;
    const char* says;
  };
  const Case cases[] = {
      {"a key missing", WithLine(source, "frame", ""), "missing: frame"},
      {"a key twice", source + "frame = #000000\n", "given twice: frame"},
      {"an unknown key", source + "frame.glow = #000000\n", "unknown key frame.glow"},
      {"no equals sign", source + "frame #000000\n", "no \"=\""},
      {"a short colour", WithLine(source, "window", "window = #fff"), "bad value for window"},
      {"a colour without #", WithLine(source, "window", "window = eef4f2"), "bad value for window"},
      {"a colour with a bad digit", WithLine(source, "window", "window = #eef4g2"), "bad value for window"},
      {"a font too small", WithLine(source, "font.size", "font.size = 5"), "bad value for font.size"},
      {"a font too large", WithLine(source, "font.size", "font.size = 25"), "bad value for font.size"},
      {"a negative radius", WithLine(source, "corner.radius", "corner.radius = -1"), "bad value for corner.radius"},
      {"dark neither yes nor no", WithLine(source, "dark", "dark = true"), "bad value for dark"},
      {"an empty name", WithLine(source, "name", "name ="), "bad value for name"},
      {"a zero byte", source + std::string("x = 1\0\n", 7), "a zero byte"},
      {"nothing", "", "missing: name"},
  };
  for (const Case& c : cases) {
    Skin s;
    s.name = "untouched";
    std::string error;
    EXPECT_FALSE(Parse(c.text, s, error)) << c.what;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(s.name, "untouched") << c.what;
  }
  Skin s;
  std::string error;
  EXPECT_FALSE(ParseSkin(nullptr, 0, s, error));
}

// Relative luminance and contrast ratio as the usual accessibility rules define them.
double Luminance(Colour c) {
  auto linear = [](std::uint8_t v) {
    const double x = v / 255.0;
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}
double Contrast(Colour a, Colour b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(SkinSet, ThirtyThreeDifferentSkinsLightAndDarkWithReadableText) {
  const std::vector<Skin> skins = AllSkins();
  std::set<std::string> names, looks;
  int dark = 0;
  for (std::size_t i = 0; i < skins.size(); ++i) {
    const Skin& s = skins[i];
    SCOPED_TRACE(s.name);
    names.insert(s.name);
    looks.insert(skin::ColourText(s.window) + skin::ColourText(s.title));
    dark += s.dark ? 1 : 0;
    // A dark skin has a dark window, a light one a light window.
    EXPECT_EQ(s.dark, Luminance(s.window) < 0.2);
    EXPECT_GE(Contrast(s.text, s.window), 7.0);
    EXPECT_GE(Contrast(s.boxText, s.box), 7.0);
    EXPECT_GE(Contrast(s.buttonText, s.button), 7.0);
    EXPECT_GE(Contrast(s.buttonText, s.buttonPressed), 4.5);
    EXPECT_GE(Contrast(s.selectionText, s.selection), 3.0);
    EXPECT_GE(Contrast(s.menuSelectionText, s.menuSelection), 3.0);
    EXPECT_GE(Contrast(s.titleText, s.title), 3.0);
    EXPECT_GE(Contrast(s.groupText, s.window), 4.5);
    // Chinese text needs a family with the characters: the list names one on each system.
    EXPECT_NE(s.font.find("WenQuanYi Micro Hei"), std::string::npos);
    EXPECT_NE(s.font.find("Microsoft YaHei"), std::string::npos);
  }
  EXPECT_EQ(names.size(), skins.size());
  EXPECT_EQ(looks.size(), skins.size());
  EXPECT_GE(dark, 10);
  EXPECT_GE(static_cast<int>(skins.size()) - dark, 10);
}

}  // namespace
}  // namespace lumivo
