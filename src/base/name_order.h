// The order in which a file manager shows names: the collation of the user's
// language (accented letters beside their base letters, Chinese by pinyin in a
// Chinese locale) with runs of digits compared by their value. ICU's collator on
// Linux, CompareStringEx on Windows.
#pragma once

#include <cstddef>
#include <vector>

#include "base/gbk_text.h"

namespace lumivo {

// A strict weak order of names that breaks every tie, used where the system's
// collator cannot be had or says two names are equal.
using NameLess = bool (*)(const Text& a, const Text& b);

// The positions of names (UTF-8; bytes that are no UTF-8 stand as U+FFFD) in the
// order of locale: a name such as "de_DE" or "zh-CN", or empty for the user's (on
// Linux LC_ALL, LC_COLLATE or LANG, as the desktop's programs read them; on Windows
// the user's default). Names the collator finds equal, and all of them when no
// collator can be had for the locale, are ordered by fallback.
std::vector<std::size_t> CollatedOrder(const std::vector<Text>& names, const Text& locale, NameLess fallback);

}  // namespace lumivo
