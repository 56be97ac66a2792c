// Windows: GBK texts, with GB18030's four-byte forms for the characters GBK lacks,
// and the system's UTF-16, converted whole or not at all. Code page 936 itself does
// the GBK part, so a Windows of any language reads the same characters.
#pragma once

#include <string>

#include "base/gbk_text.h"

namespace lumivo {

// gbk as UTF-16; false when any of it is no character of either kind.
bool GbkToWideExact(const Text& gbk, std::wstring& wide);

// wide as GBK, four-byte forms for what GBK lacks; false when any of it is no
// character (an unpaired surrogate). No look-alike ever stands in for a character.
bool WideToGbkExact(const std::wstring& wide, Text& gbk);

}  // namespace lumivo
