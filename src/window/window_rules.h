// The control window's own rules, free of any window: which controls serving locks,
// the URL text of the URL box, the port box's arrows and its typing filter, and web
// roots as people paste them.
#pragma once

#include <cstdint>

#include "base/gbk_text.h"

namespace lumivo {

// The port box's arrows count within this range and wrap around at its ends.
constexpr int kArrowLowest = 0;
constexpr int kArrowHighest = 10000;
// The port a URL leaves unwritten.
constexpr std::uint16_t kHttpPort = 80;
// The address the URL box shows when no network was found: this computer's own, which
// at least opens here, where "http://:80/" opens nothing.
constexpr char kOwnAddress[] = "127.0.0.1";

// What the user may use of the controls Start reads and the buttons beside them.
struct ControlStates {
  bool startEnabled;     // 启动 "按钮1"
  bool stopEnabled;      // 停止 "按钮2"
  bool settingsEditable; // the port and web-root boxes take typing (else read-only, still selectable)
  bool arrowsEnabled;    // the port box's arrows
  bool browseEnabled;    // 浏览 "按钮3"
};
// While serving, Start's settings show what is served and only 停止 gives them back.
ControlStates ControlsWhile(bool serving);

// "http://" + address + ":" + port + "/", the port part left out when the port
// box's text selects no port (Start then takes 80) or 80.
Text UrlText(const Text& portText, const Text& address);

enum class Arrow { Up, Down };
// The port box's text after one click on an arrow: the whole number the text starts
// with, one up or down, wrapping to 0 above kArrowHighest and to kArrowHighest below 0.
Text ArrowStep(const Text& portText, Arrow arrow);

// Whether a typed character may enter the port box: digits, '-' and control keys.
bool PortKeyAccepted(char32_t character);

// The folder a pasted web-root text means: white space (spaces, tabs, line ends,
// full-width spaces) and one pair of quotes around it taken away, and a file:// URI
// read as the local path it names (its %XX escapes being UTF-8). Empty when a URI
// names no local path; the text itself when it is in none of these forms.
Text PastedFolder(const Text& text);

// Pixels a module of the window 二维码's code of modules a side (quiet zone included)
// at 100 % scale: kQrModulePixels, more for a small code, which would otherwise be
// small for a camera and narrow for the address under it.
int QrModulePixels(int modules);

}  // namespace lumivo
