// Fuzzes response rendering with hostile values: whatever is substituted, every
// header keeps the lines of its template, each line ends in CR LF, no bare CR or
// LF appears, and the header ends exactly once, at its end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "http/content_types.h"
#include "http/responses.h"

using namespace lumivo;

namespace {

// The names of a header's lines ("HTTP/1.1 ..." for the status line), or nothing
// when its line structure is broken.
bool LineNames(const Bytes& header, std::vector<Text>& names) {
  names.clear();
  const std::size_t end = header.find("\r\n\r\n");
  if (end == Bytes::npos || end + 4 != header.size()) return false;
  std::size_t at = 0;
  while (at < end + 2) {
    const std::size_t lineEnd = header.find("\r\n", at);
    const Bytes line = header.substr(at, lineEnd - at);
    if (line.find_first_of("\r\n") != Bytes::npos || line.empty()) return false;
    const std::size_t colon = line.find(": ");
    names.push_back(at == 0 ? line.substr(0, 9) : line.substr(0, colon));
    at = lineEnd + 2;
  }
  return true;
}

// The header of a rendered response (all of it when it has no body).
Bytes HeaderOf(const Bytes& response) {
  const std::size_t end = response.find("\r\n\r\n");
  return end == Bytes::npos ? response : response.substr(0, end + 4);
}

void CheckSameLines(const Bytes& rendered, const Bytes& reference) {
  std::vector<Text> got, want;
  FUZZ_CHECK(LineNames(HeaderOf(rendered), got));
  FUZZ_CHECK(LineNames(HeaderOf(reference), want));
  FUZZ_CHECK(got == want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ResponseTexts texts = BuildResponseTexts();
  static const Bytes okReference = RenderOkHeader(texts, 1, "text/html");
  static const Bytes partialReference = RenderPartialHeader(texts, 0, 1, 2, "text/html");
  static const Bytes movedReference = RenderMoved(texts, "/a/");
  static const Bytes rangeReference = RenderRangeNotSatisfiable(texts, 1);

  // Sixteen bytes of numbers, then a text that is both a path and a location.
  std::int64_t a = 0, b = 0;
  if (size >= 16) {
    std::memcpy(&a, data, 8);
    std::memcpy(&b, data + 8, 8);
    data += 16;
    size -= 16;
  }
  const Text text(reinterpret_cast<const char*>(data), size);

  // Content types come from the table, whatever the path.
  const Text type = ContentTypeOf(text);
  CheckSameLines(RenderOkHeader(texts, a, type), okReference);
  const std::int64_t total = b > 0 ? b : 1;
  const std::int64_t start = a >= 0 && a < total ? a : 0;
  CheckSameLines(RenderPartialHeader(texts, start, total - 1, total, type), partialReference);
  CheckSameLines(RenderPartialHeader(texts, start, start, total, type), partialReference);
  CheckSameLines(RenderRangeNotSatisfiable(texts, total), rangeReference);

  // A location of any bytes stays inside its one header line.
  const Bytes moved = RenderMoved(texts, text);
  CheckSameLines(moved, movedReference);
  FUZZ_CHECK(HeaderOf(moved).size() == moved.size());

  return 0;
}
