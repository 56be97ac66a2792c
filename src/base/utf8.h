// Strict UTF-8: where a well-formed character starts and how long it is, and whether
// a whole text is well-formed. Every check of UTF-8 in the program reads it here.
#pragma once

#include <cstddef>

#include "base/gbk_text.h"

namespace lumivo {

// The length of the well-formed UTF-8 character at text[at] (shortest form only, no
// surrogates, nothing above U+10FFFF), or 0 when none starts there. With cut, a
// character the text ends inside of counts when the bytes it holds are right: its
// length is then what is left of the text.
std::size_t Utf8Length(const Text& text, std::size_t at, bool cut = false);

// True for well-formed UTF-8. With cut, the text may end inside a character (it was
// cut from a longer one).
bool IsStrictUtf8(const Text& text, bool cut = false);

}  // namespace lumivo
