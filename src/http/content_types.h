// Content types: the type a file is served with, by its extension (the server's own
// rows first, then the system's table of media types), and the charset a text file's
// first bytes show.
#pragma once

#include <cstddef>

#include "base/gbk_text.h"

namespace lumivo {

// The content type of names with no known extension.
inline constexpr const char* kDefaultContentType = "application/octet-stream";

// The content type for a path, by what follows its last "." (lowered): the server's own
// rows first, then the generated table of the system's media types; kDefaultContentType
// when neither has the extension.
Text ContentTypeOf(const Text& path);

// True for the types read as text (text/..., JSON, XML, SVG), whose charset matters.
bool IsTextType(const Text& contentType);

// How many of a file's first bytes WithCharset judges.
inline constexpr std::size_t kCharsetSample = 64 * 1024;

// contentType with "; charset=utf-8" added when it is a text type and head, the first
// bytes of the file (cut: the file goes on after them), starts with a UTF-8 byte-order
// mark or is valid UTF-8 holding at least one byte above 127; else contentType as is.
Text WithCharset(const Text& contentType, const Bytes& head, bool cut);

}  // namespace lumivo
