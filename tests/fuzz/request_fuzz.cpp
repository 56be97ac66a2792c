// Fuzzes the reading of received bytes: the parser and its request value, the method
// tests, the range asked for, the end of the header and its line ends, the
// conditions, and the charset judged from a file's first bytes.
#include <cstddef>
#include <cstdint>

#include "base/calendar.h"
#include "fuzz_check.h"
#include "http/byte_range.h"
#include "http/content_types.h"
#include "http/request.h"
#include "http/responses.h"
#include "http/validators.h"

using namespace lumivo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text request(reinterpret_cast<const char*>(data), size);

  // The method is the leading word alone.
  const bool get = IsGetRequest(request);
  FUZZ_CHECK(get == (request.substr(0, request.find_first_of(" \r\n")) == "GET"));
  const bool head = IsHeadRequest(request);
  FUZZ_CHECK(!(get && head));
  const RequestMethod method = MethodOf(request);
  FUZZ_CHECK((method == RequestMethod::Get) == get);
  FUZZ_CHECK((method == RequestMethod::Head) == head);
  // Bytes after the request line never change the method.
  FUZZ_CHECK(IsGetRequest(request + "\r\nGET") == get);

  // The parser keeps the text up to the first zero byte for the log, and reads what
  // the method tests, the header's end and the line ends say of it.
  const HttpRequest parsed = ParseRequest(request);
  FUZZ_CHECK(parsed.asReceived == request.substr(0, request.find('\0')));
  const Text lines = WithCrLf(parsed.asReceived);
  const RequestMethod leading = MethodOf(lines);
  const bool mayBeNone = leading == RequestMethod::Other || IsUploadMethod(leading);
  FUZZ_CHECK(parsed.method == leading || (mayBeNone && parsed.method == RequestMethod::None));
  if (parsed.method == RequestMethod::Other || IsUploadMethod(parsed.method)) FUZZ_CHECK(IsRequestLine(lines));
  FUZZ_CHECK(parsed.target.find('?') == Text::npos && (parsed.query.empty() || parsed.query[0] == '?'));
  if (!parsed.hasTarget) FUZZ_CHECK(parsed.target.empty() && parsed.query.empty());
  for (const HeaderLine& line : parsed.headers) {
    FUZZ_CHECK(line.name.find_first_of(":\n") == Text::npos && line.value.find('\n') == Text::npos);
  }
  if (!parsed.mayHaveUnreadBytes) FUZZ_CHECK(HeaderEnd(request) == request.size());
  FUZZ_CHECK(ParseRequest(request, true).mayHaveUnreadBytes);
  // Parsing only reads: a second parse gives the same value.
  const HttpRequest again = ParseRequest(request);
  FUZZ_CHECK(again.asReceived == parsed.asReceived && again.method == parsed.method &&
             again.target == parsed.target && again.query == parsed.query &&
             again.headers.size() == parsed.headers.size() && again.mayHaveUnreadBytes == parsed.mayHaveUnreadBytes);

  // Whatever the Range header holds, the bytes selected lie inside the file.
  const ByteRange asked = RequestedRange(parsed);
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
  if (IsNotModified(parsed, validators)) FUZZ_CHECK(!parsed.HeaderValues("if-none-match").empty() ||
                                                    !parsed.HeaderValues("if-modified-since").empty());
  if (!RangeStillApplies(parsed, validators)) FUZZ_CHECK(!parsed.HeaderValues("if-range").empty());

  // The charset is added to text types only, and only as the one parameter.
  for (const char* type : {"text/plain", "image/png"}) {
    const Text typed = WithCharset(type, request, size % 2 == 1);
    FUZZ_CHECK(typed == type || (typed == Text(type) + "; charset=utf-8" && type[0] == 't'));
  }
  return 0;
}
