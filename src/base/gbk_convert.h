// Conversion between the engine's GBK texts (code page 936) and what the toolkits
// and the desktop use: UTF-8, and UTF-16 on Windows; the windows convert at their
// edge with it. A character GBK lacks takes GB18030's four-byte form, so that any
// folder name has a text while every GBK text keeps its bytes.
#pragma once

#include <string>

#include "base/gbk_text.h"

namespace lumivo {

// What takes the place of a character the other side cannot hold.
constexpr char kUnconvertible = '?';

// GBK bytes (with four-byte forms) as UTF-8; a character that is neither (or a lone
// lead byte at the end) becomes '?'.
std::string GbkToUtf8(const Text& gbk);
// UTF-8 as GBK bytes, four-byte forms for characters GBK lacks; a broken sequence becomes '?'.
Text Utf8ToGbk(const std::string& utf8);

#if defined(_WIN32)
// GBK bytes (with four-byte forms) as UTF-16, whatever the system's code page;
// unconvertible characters become '?'.
std::wstring GbkToWide(const Text& gbk);
// UTF-16 as GBK bytes, four-byte forms for characters GBK lacks; an unpaired
// surrogate becomes '?' and makes exact false.
Text WideToGbk(const std::wstring& wide, bool* exact = nullptr);
#endif

}  // namespace lumivo
