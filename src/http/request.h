// Reading one request: the received bytes parsed once into an HttpRequest (method,
// target, header lines, the text for the log) that every later rule asks, and the
// tests that tell how far the bytes received so far make a request.
#pragma once

#include <cstddef>
#include <vector>

#include "base/gbk_text.h"

namespace lumivo {

// The methods the server serves; any other gets 405 when it comes in a request line,
// and bytes that are no request at all get nothing. Post to Delete are the ways a file
// comes in: served only while uploads are allowed, and 405 like Other while not.
enum class RequestMethod { Get, Head, Other, None, Post, Put, Patch, Options, Delete };

// Whether method is one of the ways a file comes in (Post to Delete).
bool IsUploadMethod(RequestMethod method);

// True when the method, the bytes before the first space (or line end), is exactly "GET".
bool IsGetRequest(const Text& request);

// True when the request begins with "HEAD" and a space.
bool IsHeadRequest(const Text& request);

// GET, HEAD, an upload method by its exact name before a space, or Other, by the
// first word alone (the request line is not looked at).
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
  // Get, Head or an upload method by the method, the first word ("GETX" is another
  // method); Other for another method's request line; None for bytes that are no
  // request (an upload method's too, without a whole request line).
  RequestMethod method = RequestMethod::None;
  // Whether the first line has a line end and a space before it: without them no
  // target was read, and nothing is found.
  bool hasTarget = false;
  // The target from byte 5 (just past "GET ") to the first line's last space (found
  // byte by byte, so that a raw UTF-8 target keeps the space after it), trimmed,
  // an absolute target cut to its path, and the query cut off (it starts the query
  // member). Byte 5 fits "GET "; "HEAD " comes out right because the trim takes
  // its extra space. An upload method's target is read from just past its first space.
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

}  // namespace lumivo
