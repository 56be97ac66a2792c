// Reading one request: the received bytes parsed once into an HttpRequest (method,
// target, header lines, the text for the log), and the rules that read it: the file
// (and content type) its target names under the web root, and the range it asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/file_sys.h"
#include "base/gbk_text.h"

namespace lumivo {

// The methods the server serves; any other gets 405 when it comes in a request line,
// and bytes that are no request at all get nothing.
enum class RequestMethod { Get, Head, Other, None };

// The content type of names with no known extension.
inline constexpr const char* kDefaultContentType = "application/octet-stream";

// True when the method, the bytes before the first space (or line end), is exactly "GET".
bool IsGetRequest(const Text& request);

// True when the request begins with "HEAD" and a space.
bool IsHeadRequest(const Text& request);

// GET, HEAD or Other, by the two tests above (the request line is not looked at).
RequestMethod MethodOf(const Text& request);

// True when the request's first line is a request line of any method: a method
// token, a space, a target, a space and "HTTP/" with its version, then CR LF.
bool IsRequestLine(const Text& request);

// Whether bytes, received so far, may still grow into a request line: up to their
// first space (or all of them) they are characters a method token is made of.
bool MayBeRequestStart(const Bytes& bytes);

// The position just past the blank line that ends a header in bytes, its lines ended
// by CR LF or by LF alone; Bytes::npos while it has not come.
std::size_t HeaderEnd(const Bytes& bytes);

// The text with every LF that has no CR before it given one, so that a request typed
// with bare line ends reads like any other.
Text WithCrLf(const Text& text);

// One header line: its name as written, and what follows the ":" as it stands.
struct HeaderLine {
  Text name;
  Text value;
};

// One received request, read once; every rule after the reading asks this value.
struct HttpRequest {
  // The bytes up to the first zero byte, exactly as the request log shows them.
  Text asReceived;
  // Get or Head by the method, the first word ("GETX" is another method); Other for
  // another method's request line; None for bytes that are no request.
  RequestMethod method = RequestMethod::None;
  // Whether the first line has a line end and a space before it: without them no
  // target was read, and nothing is found.
  bool hasTarget = false;
  // The target from byte 5 (just past "GET ") to the first line's last space (found
  // byte by byte, so that a raw UTF-8 target keeps the space after it), trimmed,
  // an absolute target cut to its path, and the query cut off (it starts the query
  // member). Byte 5 fits "GET "; "HEAD " comes out right because the trim takes
  // its extra space.
  Text target;
  Text query;  // from the target's "?" on, or empty
  // The header lines after the request line, up to the blank line or the first line
  // whose CR LF has not come; lines without a ":" are left out.
  std::vector<HeaderLine> headers;
  // Whether the client may still send bytes of this request that were not received:
  // the bytes were cut at the receive limit, did not end with the blank line that
  // ends the header, or announce a body. Closing over unread bytes resets the
  // connection and can destroy the answer before the client reads it.
  bool mayHaveUnreadBytes = true;

  // The values of every header line named name (lower case; any case matches), in order.
  std::vector<Text> HeaderValues(const char* name) const;
};

// Parses received bytes (bare LF line ends read as CR LF); cutShort says the receive
// limit cut them, so that more of the request may be unread.
HttpRequest ParseRequest(const Bytes& received, bool cutShort = false);

// What a "+" in a target stands for: a space in form-style links, itself as browsers write it.
enum class PlusSign { Space, Plus };

// The target with %XX escapes decoded in one pass and "+" read as plus says; malformed
// escapes are copied through, the result ends at a decoded zero byte, and "/" gives "/index.htm".
Text UrlDecode(const Text& target, PlusSign plus = PlusSign::Space);

// The byte two hexadecimal digits give, high digit first (both already known to be hex digits).
unsigned char HexByte(char high, char low);

// What the Range header of a request asks for, read strictly: one range of bytes.
enum class RangeForm {
  None,    // no Range header, or one that is ignored: malformed, several ranges, another unit
  From,    // "bytes=FIRST-": from first to the end
  Span,    // "bytes=FIRST-LAST"
  Suffix,  // "bytes=-N": the last N bytes
};

struct ByteRange {
  RangeForm form = RangeForm::None;
  std::int64_t first = 0;   // From, Span
  std::int64_t last = 0;    // Span: the last byte asked for, first <= last
  std::int64_t suffix = 0;  // Suffix: how many bytes from the end
};

// The range of the last header line named "Range" (any case). Numbers too large for
// 64 bits count as the largest value.
ByteRange RequestedRange(const HttpRequest& request);

// How a file of a given length answers a range.
enum class RangeAnswer { Whole, Part, Unsatisfiable };

struct RangeSelection {
  RangeAnswer answer = RangeAnswer::Whole;
  std::int64_t first = 0;  // Part: the first byte to send
  std::int64_t last = 0;   // Part: the last byte to send, first <= last < length
};

// The bytes a range selects from a file of length bytes: an end past the file is cut
// to its last byte, a suffix longer than the file takes all of it, a start at or past
// the end (or a suffix of 0) cannot be satisfied, and an empty file ignores ranges.
RangeSelection SelectRange(const ByteRange& range, std::int64_t length);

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

// A decoded target placed under the web root.
struct TargetPath {
  LocalPath path;            // separators made kPathSeparator, runs of them made one
  bool namesFolder = false;  // the target ended in a separator
};

// Whether a decoded target may hold name as one segment: not "." or "..", no character
// Windows takes as a wildcard (* ? < > "), and no name this system reserves.
bool IsServableName(const Text& name);

// The local path of a decoded target under webRoot, or nothing when the target could name
// anything outside it or more than one name: it must start with "/", and no segment may be
// "." or "..", hold a character Windows takes as a wildcard (* ? < > "), or be a name this
// system reserves.
std::optional<TargetPath> LocalPathFor(const Text& webRoot, const Text& decodedTarget);

// What a request target names.
enum class TargetKind {
  NotFound,  // nothing servable: no entry, not a regular file, outside the web root, or malformed
  Denied,    // there, but this user may not reach it: a folder on the way, or a folder's list
  File,      // a regular file: path and contentType are set
  Redirect,  // a folder named without its trailing "/": location is where to send the client
  Folder,    // a folder named with its trailing "/" that holds no index page: path is the folder
};

struct ResolvedTarget {
  TargetKind kind = TargetKind::NotFound;
  LocalPath path;     // File: the file to open
  Text contentType;   // File: its content type
  Text location;      // Redirect: the target with "/" added, query kept, safe for a header line
  Text folderTarget;  // Folder: the decoded target naming it, from "/" to its trailing "/"
};

// text with control bytes, spaces, backslashes and non-ASCII bytes percent-encoded, so it
// can stand in a header line; a leading run of "/" becomes one, so that the browser never
// reads it as the address of another host.
Text HeaderSafeLocation(const Text& text);

// The file the request's target names under webRoot. The target is decoded and
// confined to the root; "/"-ended folder targets serve index.htm or index.html, and
// name the folder itself when it holds neither. A "+" is first taken as itself, and
// as a space only when no entry has the name with "+". A redirect keeps the query.
ResolvedTarget ResolveTarget(const HttpRequest& request, const Text& webRoot);

}  // namespace lumivo
