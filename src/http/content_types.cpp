// The content type of a served file and the charset of a text file.
#include "http/content_types.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "base/utf8.h"

namespace lumivo {
namespace {

struct ContentTypeRow {
  const char* extension;
  const char* type;
};

// Compared in order on the lowered extension; the first equal row wins.
constexpr ContentTypeRow kContentTypes[] = {
    {"gif", "image/gif"},
    {"jpg", "image/jpeg"},
    {"jeg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"bmp", "image/x-xbitmap"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"shtml", "text/html"},
    // Browsers refuse module scripts and stylesheets served under any other type.
    {"js", "text/javascript"},
    {"vbs", "text/plain"},
    {"txt", "text/plain"},
    {"css", "text/css"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"ico", "image/x-icon"},
    {"webp", "image/webp"},
    {"wasm", "application/wasm"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"mp3", "audio/mpeg"},
    {"ogg", "audio/ogg"},
    {"wav", "audio/wav"},
    {"pdf", "application/pdf"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"xml", "application/xml"},
    // What phones share: their photos, videos, recordings, apps and books.
    {"mov", "video/quicktime"},
    {"m4v", "video/x-m4v"},
    {"mkv", "video/x-matroska"},
    {"m4a", "audio/mp4"},
    {"flac", "audio/flac"},
    {"aac", "audio/aac"},
    {"heic", "image/heic"},
    {"heif", "image/heif"},
    {"avif", "image/avif"},
    {"apk", "application/vnd.android.package-archive"},
    {"zip", "application/zip"},
    {"7z", "application/x-7z-compressed"},
    {"epub", "application/epub+zip"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"csv", "text/csv"},
};

// Types read as text, whose characters a browser must be told when they are UTF-8.
constexpr const char* kTextTypes[] = {"text/", "application/json", "application/xml", "image/svg+xml"};

// The system's table of media types by extension, generated from Debian's
// /etc/mime.types (package media-types) by tools/media_types/generate.py.
struct MediaTypeRow {
  std::string_view extension;  // lower case, without the "."
  const char* type;
};

#include "http/media_types_table.inc"

// The media type of a lower-case extension in the system's table; null when it has none.
const char* MediaTypeOf(std::string_view extension) {
  const auto* row = std::lower_bound(std::begin(kMediaTypes), std::end(kMediaTypes), extension,
                                     [](const MediaTypeRow& r, std::string_view e) { return r.extension < e; });
  return row != std::end(kMediaTypes) && row->extension == extension ? row->type : nullptr;
}

}  // namespace

Text ContentTypeOf(const Text& path) {
  // A "." is never the second byte of a GBK character, so the last one found byte by byte
  // is the one the character scan finds, and UTF-8 names are read right as well.
  const std::size_t dot = path.rfind('.');
  if (dot == Text::npos) return kDefaultContentType;
  const Text extension = Lower(path.substr(dot + 1));
  for (const ContentTypeRow& row : kContentTypes) {
    if (extension == row.extension) return row.type;
  }
  const char* systemType = MediaTypeOf(extension);
  return systemType ? systemType : kDefaultContentType;
}

bool IsTextType(const Text& contentType) {
  return std::any_of(std::begin(kTextTypes), std::end(kTextTypes),
                     [&](const char* type) { return contentType.rfind(type, 0) == 0; });
}

Text WithCharset(const Text& contentType, const Bytes& head, bool cut) {
  static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  if (!IsTextType(contentType)) return contentType;
  // Plain ASCII, or GBK, is left for the browser to guess as it always has.
  const bool utf8 = head.rfind(kByteOrderMark, 0) == 0 || (HasNonAscii(head) && IsStrictUtf8(head, cut));
  return utf8 ? contentType + "; charset=utf-8" : contentType;
}

}  // namespace lumivo
