// Fuzzes the questions asked of a received request: its method and its range start.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "http/request.h"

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
  return 0;
}
