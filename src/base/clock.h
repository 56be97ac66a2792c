// The system clock and the Date header's formatter, one implementation per system:
// Windows asks GetSystemTime and its own date and time formatters, elsewhere the
// UTC time is read and spelled out here with English names.
#pragma once

#include <cstdint>

#include "base/gbk_text.h"

namespace lumivo {

// A moment in UTC, broken down as the Date header needs it.
struct UtcTime {
  int year;    // e.g. 2025
  int month;   // 1-12
  int day;     // 1-31
  int weekday; // 0 = Sunday
  int hour, minute, second;
};

// Width of each formatter's buffer; a part its formatter cannot fill stays this many spaces.
constexpr int kDateFormatBufferSize = 30;

// The current time in UTC as the system keeps it.
UtcTime SystemUtcTime();

// How far the machine's local time stands from UTC at the moment utcSeconds (seconds
// since 1970), in seconds: what to add to show that moment on the machine's clock; 0
// when the system cannot tell.
std::int64_t LocalOffsetSeconds(std::int64_t utcSeconds);

// "Tue, 09 Dec 2025" for time's date; 30 spaces when the date cannot be formatted.
Text FormatDatePart(const UtcTime& time);
// "14:03:07" for time's time of day, 24-hour; 30 spaces when it cannot be formatted.
Text FormatTimePart(const UtcTime& time);

}  // namespace lumivo
