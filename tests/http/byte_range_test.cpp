// The Range header read strictly, and the bytes its range selects from a file.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "http/byte_range.h"

namespace lumivo {
namespace {

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

struct RequestedRangeCase {
  const char* name;
  Text header;  // the header lines after the request line, without the blank line
  ByteRange expected;
};

TEST(RequestedRangeTest, ReadsOneRangeOfBytesFromTheRangeHeader) {
  constexpr RangeForm None = RangeForm::None, From = RangeForm::From, Span = RangeForm::Span,
                      Suffix = RangeForm::Suffix;
  const RequestedRangeCase cases[] = {
      {"no range", "Host: h\r\n", {None}},
      {"open end", "Range: bytes=500-\r\n", {From, 500}},
      {"the first two bytes", "Range: bytes=0-1\r\n", {Span, 0, 1}},
      {"a segment", "Range: bytes=1000-1999\r\n", {Span, 1000, 1999}},
      {"one byte", "Range: bytes=7-7\r\n", {Span, 7, 7}},
      {"suffix", "Range: bytes=-500\r\n", {Suffix, 0, 0, 500}},
      {"suffix of 0", "Range: bytes=-0\r\n", {Suffix, 0, 0, 0}},
      {"any case", "rANGE: BYTES=5-9\r\n", {Span, 5, 9}},
      {"blanks around the parts", "Range:  bytes = 5 - 9 \t\r\n", {Span, 5, 9}},
      {"beyond 64 bits", "Range: bytes=99999999999999999999999-\r\n", {From, kLargest}},
      {"the last line counts", "Range: bytes=5-\r\nRange: bytes=7-8\r\n", {Span, 7, 8}},
      {"after other headers", "Host: h\r\nRange: bytes=5-\r\nAccept: */*\r\n", {From, 5}},
      // Ignored: the whole file goes out.
      {"another header's name", "X-Range: bytes=5-\r\n", {None}},
      {"a range inside another header", "Referer: /?Range: bytes=5-\r\n", {None}},
      {"several ranges", "Range: bytes=0-1,5-6\r\n", {None}},
      {"end before start", "Range: bytes=9-5\r\n", {None}},
      {"no numbers", "Range: bytes=-\r\n", {None}},
      {"letters", "Range: bytes=abc-\r\n", {None}},
      {"an exponent", "Range: bytes=1e3-\r\n", {None}},
      {"a sign", "Range: bytes=+5-\r\n", {None}},
      {"full-width digits", "Range: bytes=\xA3\xB5\xA3\xB0-\r\n", {None}},
      {"another unit", "Range: items=0-1\r\n", {None}},
      {"no unit", "Range: 0-1\r\n", {None}},
      {"no line end", "Range: bytes=5-", {None}},
  };
  for (const RequestedRangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Text request = "GET /v.mp4 HTTP/1.1\r\n" + c.header + (c.header.ends_with("\r\n") ? "\r\n" : "");
    const ByteRange range = RequestedRange(ParseRequest(request));
    EXPECT_EQ(range.form, c.expected.form);
    EXPECT_EQ(range.first, c.expected.first);
    EXPECT_EQ(range.last, c.expected.last);
    EXPECT_EQ(range.suffix, c.expected.suffix);
  }
}

TEST(RequestedRangeTest, ReadsNoHeaderLinesAfterTheBlankLine) {
  EXPECT_EQ(RequestedRange(ParseRequest("GET / HTTP/1.1\r\n\r\nRange: bytes=5-\r\n")).form, RangeForm::None);
  EXPECT_EQ(RequestedRange(ParseRequest("GET / HTTP/1.1\r\nRange: bytes=5-\r\n\r\nRange: bytes=7-\r\n")).first, 5);
  EXPECT_EQ(RequestedRange(ParseRequest("Range: bytes=5-\r\n\r\n")).form, RangeForm::None);  // the request line is no header
}

TEST(SelectRangeTest, CutsTheRangeToTheFile) {
  constexpr RangeAnswer Whole = RangeAnswer::Whole, Part = RangeAnswer::Part,
                        Unsatisfiable = RangeAnswer::Unsatisfiable;
  const struct {
    const char* name;
    ByteRange range;
    std::int64_t length;
    RangeSelection expected;
  } cases[] = {
      {"no range", {RangeForm::None}, 100000, {Whole}},
      {"from the start", {RangeForm::From, 0}, 100000, {Part, 0, 99999}},
      {"from the last byte", {RangeForm::From, 99999}, 100000, {Part, 99999, 99999}},
      {"from the length", {RangeForm::From, 100000}, 100000, {Unsatisfiable}},
      {"the first two bytes", {RangeForm::Span, 0, 1}, 100000, {Part, 0, 1}},
      {"a segment", {RangeForm::Span, 1000, 1999}, 100000, {Part, 1000, 1999}},
      {"an end past the file", {RangeForm::Span, 99000, 200000}, 100000, {Part, 99000, 99999}},
      {"an end at the largest number", {RangeForm::Span, 5, kLargest}, 100000, {Part, 5, 99999}},
      {"a span starting past the file", {RangeForm::Span, 100000, 100001}, 100000, {Unsatisfiable}},
      {"the last 500 bytes", {RangeForm::Suffix, 0, 0, 500}, 100000, {Part, 99500, 99999}},
      {"a suffix of the length", {RangeForm::Suffix, 0, 0, 100000}, 100000, {Part, 0, 99999}},
      {"a suffix longer than the file", {RangeForm::Suffix, 0, 0, kLargest}, 100000, {Part, 0, 99999}},
      {"a suffix of 0", {RangeForm::Suffix, 0, 0, 0}, 100000, {Unsatisfiable}},
      {"an empty file", {RangeForm::From, 0}, 0, {Whole}},
      {"a suffix of an empty file", {RangeForm::Suffix, 0, 0, 5}, 0, {Whole}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RangeSelection selection = SelectRange(c.range, c.length);
    EXPECT_EQ(selection.answer, c.expected.answer);
    if (c.expected.answer == Part) {
      EXPECT_EQ(selection.first, c.expected.first);
      EXPECT_EQ(selection.last, c.expected.last);
    }
  }
}

}  // namespace
}  // namespace lumivo
