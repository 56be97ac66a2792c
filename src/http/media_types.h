// The system's table of media types by file extension, generated from Debian's
// /etc/mime.types (package media-types) by tools/media_types/generate.py.
#pragma once

#include <string_view>

namespace lumivo {

struct MediaTypeRow {
  std::string_view extension;  // lower case, without the "."
  const char* type;
};

// The media type of a lower-case extension; null when the table has none.
const char* MediaTypeOf(std::string_view extension);

}  // namespace lumivo
