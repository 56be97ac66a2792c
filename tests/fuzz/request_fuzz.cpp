// Fuzzes the questions asked of a received request: its method, its range start and
// the range it asks for, the end of its header and its line ends, its conditions,
// and the charset judged from a file's first bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "http/request.h"
#include "http/responses.h"
#include "http/validators.h"

using namespace lumivo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text request(reinterpret_cast<const char*>(data), size);

  // The method is read from the leading bytes alone.
  const bool get = IsGetRequest(request);
  FUZZ_CHECK(get == (size >= 3 && request.compare(0, 3, "GET") == 0));
  const bool head = IsHeadRequest(request);
  FUZZ_CHECK(!(get && head));
  const RequestMethod method = MethodOf(request);
  FUZZ_CHECK((method == RequestMethod::Get) == get);
  FUZZ_CHECK((method == RequestMethod::Head) == head);
  // Bytes after the request line never change the method.
  FUZZ_CHECK(IsGetRequest(request + "\r\nGET") == get);

  // A range is present only where a "Range: bytes=" (any case) is followed by a line end.
  const RangeStartResult range = RangeStart(request);
  const int header = FindLast(request, "Range: bytes=", 0, true);
  if (header == kNoPosition) {
    FUZZ_CHECK(!range.present);
  } else {
    FUZZ_CHECK(range.present == (Find(request, "\r\n", header) != kNoPosition));
  }
  if (!range.present) FUZZ_CHECK(range.start == 0);
  // The request is read, never changed: asking twice gives the same answer.
  const RangeStartResult again = RangeStart(request);
  FUZZ_CHECK(again.present == range.present && again.start == range.start);
  // A line that follows the last range line and holds no range leaves its answer alone.
  if (range.present) {
    const RangeStartResult later = RangeStart(request + "\r\nX: 1\r\n");
    FUZZ_CHECK(later.present && later.start == range.start);
  }

  // Whatever the Range header holds, the bytes selected lie inside the file.
  const ByteRange asked = RequestedRange(request);
  if (asked.form == RangeForm::Span) FUZZ_CHECK(0 <= asked.first && asked.first <= asked.last);
  for (const std::int64_t length : {std::int64_t{0}, std::int64_t{1}, std::int64_t{1000}, std::int64_t{1} << 40}) {
    const RangeSelection selection = SelectRange(asked, length);
    if (selection.answer == RangeAnswer::Part) {
      FUZZ_CHECK(0 <= selection.first && selection.first <= selection.last && selection.last < length);
    }
    if (asked.form == RangeForm::None || length == 0) FUZZ_CHECK(selection.answer == RangeAnswer::Whole);
  }

  // The header's end follows a line end, and bare LFs gain their CR and nothing else.
  const std::size_t end = HeaderEnd(request);
  if (end != Bytes::npos) FUZZ_CHECK(end >= 2 && request[end - 1] == '\n');
  const auto bareLf = [](const Text& text) {
    Text out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    }
    return out;
  };
  const Text crlf = WithCrLf(request);
  FUZZ_CHECK(bareLf(crlf) == bareLf(request));
  FUZZ_CHECK(WithCrLf(crlf) == crlf);
  if (IsRequestLine(request)) FUZZ_CHECK(MayBeRequestStart(request));

  // A date read back writes as it was read; the conditions never fail on any header.
  if (const auto seconds = ParseHttpDate(request)) {
    FUZZ_CHECK(ParseHttpDate(HttpDate(UtcTimeOf(*seconds))) == seconds);
  }
  const FileValidators validators = ValidatorsOf(static_cast<std::int64_t>(size), {1700000000, 0});
  if (IsNotModified(request, validators)) FUZZ_CHECK(!HeaderValues(request, "if-none-match").empty() ||
                                                     !HeaderValues(request, "if-modified-since").empty());
  if (!RangeStillApplies(request, validators)) FUZZ_CHECK(!HeaderValues(request, "if-range").empty());

  // The charset is added to text types only, and only as the one parameter.
  for (const char* type : {"text/plain", "image/png"}) {
    const Text typed = WithCharset(type, request, size % 2 == 1);
    FUZZ_CHECK(typed == type || (typed == Text(type) + "; charset=utf-8" && type[0] == 't'));
  }
  return 0;
}
