// Byte ranges: the one range a request's Range header asks for, read strictly, and
// the bytes it selects from a file of a given length.
#pragma once

#include <cstdint>

#include "http/request.h"

namespace lumivo {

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

}  // namespace lumivo
