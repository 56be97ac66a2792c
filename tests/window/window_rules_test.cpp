// The window's own rules, without a window: the URL text, the arrows and the
// port box's typing filter.
#include <gtest/gtest.h>

#include "window/window_rules.h"

namespace lumivo {
namespace {

struct UrlCase {
  const char* portText;
  const char* portPart;
};

// Port texts as typed (GBK); the port part the URL then carries.
const UrlCase kUrlCases[] = {
    {"8080", ":8080"},
    {"80", ""},
    {"0", ""},
    {"-5", ""},
    {"abc", ""},
    {"", ""},
    {"40000", ":40000"},
    {"65535", ":65535"},
    {"65536", ""},  // no port: Start takes 80
    {"65616", ""},
    {"70000", ""},
    {"\xA3\xB8\xA3\xB0\xA3\xB8\xA3\xB0", ":8080"},  // full-width ８０８０
    {"81.9", ":81"},
    {" 81 ", ":81"},
    {"\xA1\xA1" "81\xA1\xA1", ":81"},  // full-width spaces around
    {"32767", ":32767"},
    {"32768", ":32768"},
    {"65537", ""},
    {"1e3", ":1000"},
};

TEST(UrlText, PortPartFollowsThePortNumber) {
  for (const UrlCase& c : kUrlCases) {
    SCOPED_TRACE(std::string("port text '") + c.portText + "'");
    EXPECT_EQ(UrlText(c.portText, "192.168.1.20"), std::string("http://192.168.1.20") + c.portPart + "/");
  }
}

TEST(UrlText, WithoutAnAddressThePortFollowsTheSchemeDirectly) {
  EXPECT_EQ(UrlText("80", ""), "http:///");
  EXPECT_EQ(UrlText("8080", ""), "http://:8080/");
  EXPECT_EQ(UrlText("8080", "0.0.0.0"), "http://0.0.0.0:8080/");
}

struct ArrowCase {
  const char* before;
  Arrow arrow;
  const char* after;
};

const ArrowCase kArrowCases[] = {
    {"80", Arrow::Up, "81"},
    {"80", Arrow::Down, "79"},
    {"9999", Arrow::Up, "10000"},
    {"10000", Arrow::Up, "0"},
    {"1", Arrow::Down, "0"},
    {"0", Arrow::Down, "10000"},
    {"40000", Arrow::Down, "10000"},
    {"40000", Arrow::Up, "0"},
    {"10001", Arrow::Down, "10000"},
    {"abc", Arrow::Up, "1"},
    {"abc", Arrow::Down, "10000"},
    {"", Arrow::Up, "1"},
    {"-5", Arrow::Up, "0"},
    {"-5", Arrow::Down, "10000"},
    {"  12x", Arrow::Up, "13"},
    {"+7", Arrow::Up, "8"},
    {"81.9", Arrow::Up, "82"},
    {"99999999999999999999999", Arrow::Up, "0"},
    {"-99999999999999999999999", Arrow::Down, "10000"},
    {"\xA3\xB8\xA3\xB0", Arrow::Up, "1"},  // the arrows read ASCII digits only
};

TEST(ArrowStep, CountsWithinTheRangeAndWrapsAtItsEnds) {
  for (const ArrowCase& c : kArrowCases) {
    SCOPED_TRACE(std::string(c.arrow == Arrow::Up ? "up on '" : "down on '") + c.before + "'");
    EXPECT_EQ(ArrowStep(c.before, c.arrow), c.after);
  }
}

TEST(PortKeyAccepted, DigitsMinusAndControlKeysOnly) {
  for (char32_t c : {U'0', U'5', U'9', U'-', U'\b', U'\r', U'\t', char32_t{0x7F}, char32_t{0x03}, char32_t{0x16}}) {
    EXPECT_TRUE(PortKeyAccepted(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'a', U'Z', U'+', U'.', U' ', U'/', U':', U'\uFF10', U'\u4E00'}) {
    EXPECT_FALSE(PortKeyAccepted(c)) << static_cast<unsigned>(c);
  }
}

// A module of the window 二维码: never under 5 pixels, larger for a small code so that
// its picture (quiet zone included) is about 240 pixels wide.
TEST(QrModulePixels, SmallCodesAreDrawnLarger) {
  const struct {
    int modules;  // a side, quiet zone included
    int pixels;
  } cases[] = {{29, 8}, {33, 7}, {41, 5}, {48, 5}, {65, 5}, {185, 5}, {0, 5}};
  for (const auto& c : cases) EXPECT_EQ(QrModulePixels(c.modules), c.pixels) << c.modules << " modules";
}

}  // namespace
}  // namespace lumivo
