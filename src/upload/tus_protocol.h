// The resumable upload protocol's header values (tus 1.0.0): the version every answer
// names, the lengths and offsets a request carries, the file name its metadata gives,
// and the upload's address.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/gbk_text.h"
#include "http/request.h"

namespace lumivo {

// The one version the server speaks, named by every answer of the protocol.
inline constexpr char kTusVersion[] = "1.0.0";
// The extensions the server offers beyond the core: making uploads (with their first
// bytes too), and ending them.
inline constexpr char kTusExtensions[] = "creation,creation-with-upload,termination";
// The body type of a PATCH, the only one whose bytes are appended.
inline constexpr char kTusPatchType[] = "application/offset+octet-stream";
// The query field an upload's address carries its ID in.
inline constexpr char kTusQueryKey[] = "upload";
// Random bytes in an upload's ID, written as two hexadecimal digits each: 128 bits,
// so that an ID cannot be guessed to reach another person's upload.
constexpr std::size_t kTusIdBytes = 16;

// The value of the header line named name (lower case), trimmed of spaces and tabs;
// nothing when the request has no such line, or more than one (a value that cannot
// be trusted to be the one the client meant).
std::optional<Text> SingleHeaderValue(const HttpRequest& request, const char* name);

// A length or an offset: decimal digits only (no sign, no spaces inside), at most what
// a signed 64-bit number holds; nothing for anything else.
std::optional<std::int64_t> TusNumber(const Text& value);

// The request names the protocol (a Tus-Resumable line, whatever its value).
bool IsTusRequest(const HttpRequest& request);
// The request's Tus-Resumable is the version the server speaks.
bool SpeaksTusVersion(const HttpRequest& request);
// The request's Content-Type is the PATCH body type (any case, parameters ignored).
bool HasTusPatchType(const HttpRequest& request);

// Standard base64 (with or without its "=" padding); nothing when text is not base64.
std::optional<Bytes> Base64Decode(std::string_view text);

// The decoded value of key in an Upload-Metadata value ("key base64,key2 base64,key3"):
// an empty text for a key without a value; nothing when key is absent or its value
// is not base64. Keys are matched exactly.
std::optional<Bytes> TusMetadataValue(const Text& metadata, std::string_view key);

// A new upload ID: kTusIdBytes from the system's random source as lower-case
// hexadecimal digits; empty when the source failed.
Text NewTusId();
// Whether id has the form NewTusId gives (before it is looked up).
bool IsTusIdForm(const Text& id);

}  // namespace lumivo
