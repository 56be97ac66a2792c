// The prebuilt response texts with their placeholders, their rendering with the
// current date, lengths and content types, and the HTTP Date text.
#pragma once

#include <cstdint>
#include <functional>

#include "base/clock.h"
#include "base/gbk_text.h"
#include "http/validators.h"

namespace lumivo {

// The four texts of the server, built once and only read afterwards, plus the
// texts of the partial-content, range-refused, moved, forbidden, method-refused
// and not-modified answers.
struct ResponseTexts {
  Text BusyResponse;
  Text NotFoundResponse;
  Text ServerErrorResponse;
  Text OkResponseHeader;
  Text PageResponseHeader;  // a 200 for a page made on request: no ranges offered
  Text PartialResponseHeader;
  Text RangeNotSatisfiableResponse;
  Text MovedResponse;
  Text ForbiddenResponse;
  Text MethodNotAllowedResponse;
  Text NotModifiedResponse;
};

// Builds every response text by appending its lines in order.
ResponseTexts BuildResponseTexts();

// The current UTC time from the system clock, or from the clock set for tests.
UtcTime CurrentUtcTime();
// Replaces the clock CurrentUtcTime reads (tests pin a time); an empty function restores the system's.
void SetClockForTesting(std::function<UtcTime()> clock);

// "Tue, 09 Dec 2025 14:03:07 GMT": English names and UTC, whatever the locale.
Text HttpDate(const UtcTime& time);
Text HttpDate();

// The template with every date placeholder replaced by a fresh HttpDate().
Bytes RenderFixedResponse(const Text& templateText);
// The success header for `length` bytes of contentType, with the file's validators
// when given.
Bytes RenderOkHeader(const ResponseTexts& texts, std::int64_t length, const Text& contentType,
                     const FileValidators& validators = {});
// The success header of a page made on request (a folder's listing), for length
// bytes of contentType: as RenderOkHeader's, without Accept-Ranges.
Bytes RenderPageHeader(const ResponseTexts& texts, std::int64_t length, const Text& contentType,
                       const FileValidators& validators);
// The 206 header for the bytes first to last of a file of total bytes (0 <= first <= last < total).
Bytes RenderPartialHeader(const ResponseTexts& texts, std::int64_t first, std::int64_t last, std::int64_t total,
                          const Text& contentType, const FileValidators& validators = {});
// The 304 answer: the client's copy is this version; no body.
Bytes RenderNotModified(const ResponseTexts& texts, const FileValidators& validators);
// The 416 answer for a file of total bytes.
Bytes RenderRangeNotSatisfiable(const ResponseTexts& texts, std::int64_t total);
// The 301 answer sending the client to location, a URL path as the client wrote it:
// controls, spaces, backslashes and bytes of 7F or above are percent-escaped (the one
// place a Location is escaped), existing escapes kept.
Bytes RenderMoved(const ResponseTexts& texts, const Text& location);

}  // namespace lumivo
