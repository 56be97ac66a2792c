// Reading a target's query ("?a=1&b"): whether it names a key, and the value a key
// is given. The listing's views, the thumbnails, the archives and the uploads ask it.
#pragma once

#include <optional>
#include <string_view>

#include "base/gbk_text.h"

namespace lumivo {

// The value of the first field named key in query (which starts with "?" or is empty),
// %XX and "+" decoded; an empty text for a bare "key" or "key="; nothing when no field
// is named key. Names are matched exactly, as sent.
std::optional<Text> QueryValue(const Text& query, std::string_view key);

// True when some field of query is named key, with or without a value.
inline bool QueryHasKey(const Text& query, std::string_view key) { return QueryValue(query, key).has_value(); }

}  // namespace lumivo
