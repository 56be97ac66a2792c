// Reading one request text: its method, the file (and content type) its target
// names under the web root, and the byte offset a Range header starts at.
#pragma once

#include <cstdint>
#include <optional>

#include "base/file_sys.h"
#include "base/gbk_text.h"

namespace lumivo {

// The methods the server answers; any other is closed without a reply.
enum class RequestMethod { Get, Head, Other };

// The content type of names with no known extension.
inline constexpr const char* kDefaultContentType = "application/octet-stream";

// True when bytes 1 to 3 are exactly "GET".
bool IsGetRequest(const Text& request);

// True when the request begins with "HEAD" and a space.
bool IsHeadRequest(const Text& request);

// GET, HEAD or another method, by the two tests above.
RequestMethod MethodOf(const Text& request);

// What a "+" in a target stands for: a space in form-style links, itself as browsers write it.
enum class PlusSign { Space, Plus };

// The target with %XX escapes decoded in one pass and "+" read as plus says; malformed
// escapes are copied through, the result ends at a decoded zero byte, and "/" gives "/index.htm".
Text UrlDecode(const Text& target, PlusSign plus = PlusSign::Space);

// The byte two hexadecimal digits give, high digit first (both already known to be hex digits).
unsigned char HexByte(char high, char low);

// The start a "Range: bytes=" header asks for.
struct RangeStartResult {
  bool present = false;
  std::int64_t start = 0;  // meaningful only when present
};

// The number before the "-" of the last "Range: bytes=" line (any case), truncated to
// 64 bits; not present when there is none or no CR LF ends it.
RangeStartResult RangeStart(const Text& request);

// The content type for a path, by what follows its last "." (lowered); kDefaultContentType
// when no table row matches.
Text ContentTypeOf(const Text& path);

// A decoded target placed under the web root.
struct TargetPath {
  LocalPath path;            // separators made kPathSeparator, runs of them made one
  bool namesFolder = false;  // the target ended in a separator
};

// The local path of a decoded target under webRoot, or nothing when the target could name
// anything outside it or more than one name: it must start with "/", and no segment may be
// "." or "..", hold a character Windows takes as a wildcard (* ? < > "), or be a name this
// system reserves.
std::optional<TargetPath> LocalPathFor(const Text& webRoot, const Text& decodedTarget);

// What a request target names.
enum class TargetKind {
  NotFound,  // nothing servable: no entry, not a regular file, outside the web root, or malformed
  File,      // a regular file: path and contentType are set
  Redirect,  // a folder named without its trailing "/": location is where to send the client
};

struct ResolvedTarget {
  TargetKind kind = TargetKind::NotFound;
  LocalPath path;     // File: the file to open
  Text contentType;   // File: its content type
  Text location;      // Redirect: the target with "/" added, query kept, safe for a header line
};

// The file the request line's target names under webRoot. The query is dropped, the
// target decoded and confined to the root; "/"-ended folder targets serve index.htm or
// index.html. A "+" is first taken as itself, and as a space only when no entry has
// the name with "+".
ResolvedTarget ResolveTarget(const Text& request, const Text& webRoot);

}  // namespace lumivo
