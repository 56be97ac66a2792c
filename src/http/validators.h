// The validators of a served file (Last-Modified and a strong ETag) and the
// conditional request headers judged against them: If-None-Match,
// If-Modified-Since and If-Range.
#pragma once

#include <cstdint>
#include <optional>

#include "base/clock.h"
#include "base/file_sys.h"
#include "base/gbk_text.h"
#include "http/request.h"

namespace lumivo {

// What identifies one version of a file to caches and resuming clients.
struct FileValidators {
  std::int64_t modifiedSeconds = 0;  // the modification time, whole seconds since 1970 UTC
  Text lastModified;                 // that time as an HTTP date
  Text etag;                         // a strong entity tag, quotes included
};

// The validators of a file of length bytes last modified at modified: the tag
// changes with the size and with the time down to the system's finest step.
FileValidators ValidatorsOf(std::int64_t length, const FileTime& modified);

// Seconds since 1970 of an HTTP date in any of its three forms ("Sun, 06 Nov 1994
// 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994");
// nothing when text is none of them.
std::optional<std::int64_t> ParseHttpDate(const Text& text);

// Whether the request's conditions say the client holds this version already:
// If-None-Match names its tag (or is "*"); without If-None-Match, If-Modified-Since
// is at or after its modification time, for a version that has one (lastModified).
bool IsNotModified(const HttpRequest& request, const FileValidators& validators);

// Whether a range may be sent: no If-Range, or one naming this version by its
// strong tag or its exact modification date. Otherwise the whole file goes out.
bool RangeStillApplies(const HttpRequest& request, const FileValidators& validators);

}  // namespace lumivo
