/*
 * Finds an extension's media type by binary search of the generated table, kept sorted by
 * extension.
 */
#include "http/media_types.h"

#include <algorithm>
#include <iterator>

namespace lumivo {
namespace {

#include "http/media_types_table.inc"

}  // namespace

const char* MediaTypeOf(std::string_view extension) {
  const auto* row = std::lower_bound(std::begin(kMediaTypes), std::end(kMediaTypes), extension,
                                     [](const MediaTypeRow& r, std::string_view e) { return r.extension < e; });
  // The first row not below extension counts only when it matches exactly.
  return row != std::end(kMediaTypes) && row->extension == extension ? row->type : nullptr;
}

}  // namespace lumivo
