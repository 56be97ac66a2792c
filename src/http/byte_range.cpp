// Reading the Range header and cutting its range to a file.
#include "http/byte_range.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace lumivo {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool SameLetters(const Text& text, std::size_t at, std::size_t length, const char* word) {
  return Lower(text.substr(at, length)) == word;
}

// Reads the digits at `at`, moving past them; false when there are none.
bool ReadDigits(const Text& text, std::size_t& at, std::int64_t& value) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  const std::size_t start = at;
  value = 0;
  for (; at < text.size() && IsDigit(text[at]); ++at) {
    const int digit = text[at] - '0';
    value = value > (kLargest - digit) / 10 ? kLargest : value * 10 + digit;
  }
  return at > start;
}

void SkipBlanks(const Text& text, std::size_t& at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
}

// One "bytes=..." value; None for anything but a single well-formed range.
ByteRange ParseRangeValue(const Text& value) {
  std::size_t at = 0;
  SkipBlanks(value, at);
  if (!SameLetters(value, at, 5, "bytes")) return {};
  at += 5;
  SkipBlanks(value, at);
  if (at >= value.size() || value[at] != '=') return {};
  ++at;
  SkipBlanks(value, at);
  std::int64_t first = 0, last = 0;
  const bool hasFirst = ReadDigits(value, at, first);
  SkipBlanks(value, at);
  if (at >= value.size() || value[at] != '-') return {};
  ++at;
  SkipBlanks(value, at);
  const bool hasLast = ReadDigits(value, at, last);
  SkipBlanks(value, at);
  if (at != value.size()) return {};  // a second range, or anything else after the first
  ByteRange range;
  if (hasFirst && hasLast) {
    if (last < first) return {};
    range.form = RangeForm::Span;
    range.first = first;
    range.last = last;
  } else if (hasFirst) {
    range.form = RangeForm::From;
    range.first = first;
  } else if (hasLast) {
    range.form = RangeForm::Suffix;
    range.suffix = last;
  }
  return range;
}

}  // namespace


ByteRange RequestedRange(const HttpRequest& request) {
  const std::vector<Text> values = request.HeaderValues("range");
  return values.empty() ? ByteRange{} : ParseRangeValue(values.back());
}

RangeSelection SelectRange(const ByteRange& range, std::int64_t length) {
  if (length <= 0) return {};
  RangeSelection selection{RangeAnswer::Part, 0, length - 1};
  switch (range.form) {
    case RangeForm::None:
      return {};
    case RangeForm::From:
    case RangeForm::Span:
      if (range.first >= length) return {RangeAnswer::Unsatisfiable};
      selection.first = range.first;
      if (range.form == RangeForm::Span) selection.last = std::min(range.last, length - 1);
      return selection;
    case RangeForm::Suffix:
      if (range.suffix == 0) return {RangeAnswer::Unsatisfiable};
      selection.first = range.suffix >= length ? 0 : length - range.suffix;
      return selection;
  }
  return {};
}

}  // namespace lumivo
