// Conversion at the window's edge between the engine's GBK texts and the UTF-8
// the toolkit and the desktop use.
#pragma once

#include <string>

#include "base/gbk_text.h"

namespace lumivo {

// What takes the place of a character the other side cannot hold.
constexpr char kUnconvertible = '?';

// GBK bytes as UTF-8; a character that is not GBK (or a lone lead byte at the end) becomes '?'.
std::string GbkToUtf8(const Text& gbk);
// UTF-8 as GBK bytes; a character without a GBK form (or a broken sequence) becomes '?'.
Text Utf8ToGbk(const std::string& utf8);

}  // namespace lumivo
