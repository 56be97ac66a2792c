// The skin format both skin libraries read: "key = value" lines naming the
// colours, fonts and shapes of a window and its controls (resources/skins/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumivo::skin {

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Colour&) const = default;
};

// One skin. Every key of the format is required once; the texts in resources/skins/ are written in it.
struct Skin {
  std::string name;
  bool dark = false;
  std::string font;  // family name, UTF-8
  int fontSize = 9;  // points
  int cornerRadius = 0;
  int borderWidth = 1;

  Colour window, windowGradient;  // the window's background, top to bottom
  Colour text, textDisabled;
  Colour frame;                                  // the window's outer border
  Colour title, titleGradient, titleText;        // the caption bar
  Colour box, boxText, boxBorder, boxFocus;      // edit boxes
  Colour button, buttonGradient, buttonText, buttonBorder;
  Colour buttonHover, buttonPressed, buttonDisabled, buttonDisabledText;
  Colour groupBorder, groupText;
  Colour selection, selectionText;
  Colour scrollTrack, scrollHandle, scrollHover;
  Colour menu, menuText, menuSelection, menuSelectionText;

  bool operator==(const Skin&) const = default;
};

// Reads a skin from its text. False when a line is not "key = value", a key is
// unknown, repeated or missing, or a value is out of its range; error then says
// which line and why.
bool ParseSkin(const char* text, std::size_t size, Skin& skin, std::string& error);

// "#rrggbb" for a colour.
std::string ColourText(Colour c);

}  // namespace lumivo::skin
