/*
 * Reads the UTC clock and the local offset through POSIX calls and writes the Date header's parts
 * by hand. SystemUtcTime falls back to the 1970 epoch when clock_gettime or gmtime_r fails. Both
 * formatters check every field before writing and answer with kDateFormatBufferSize spaces for
 * anything out of range.
 */
#include <time.h>

#include <cstdio>

#include "base/calendar.h"
#include "base/clock.h"

namespace lumivo {
namespace {

constexpr int kLastYear = 9999;  // the year is written with four digits

// Thursday, 1 January 1970: what the clock reports if the system cannot tell the time.
constexpr UtcTime kEpoch = {1970, 1, 1, 4, 0, 0, 0};

Text Unformattable() { return Text(kDateFormatBufferSize, ' '); }

}  // namespace

UtcTime SystemUtcTime() {
  struct timespec now {};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return kEpoch;
  struct tm parts {};
  time_t seconds = now.tv_sec;
  if (gmtime_r(&seconds, &parts) == nullptr) return kEpoch;
  // struct tm counts years from 1900 and months from 0, while tm_wday already counts from Sunday
  // as UtcTime does.
  return UtcTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_wday,
                 parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

std::int64_t LocalOffsetSeconds(std::int64_t utcSeconds) {
  struct tm parts {};
  const time_t seconds = static_cast<time_t>(utcSeconds);
  // tm_gmtoff is seconds east of UTC, the amount to add to reach local time.
  return localtime_r(&seconds, &parts) == nullptr ? 0 : static_cast<std::int64_t>(parts.tm_gmtoff);
}

// Spelled out by hand rather than with strftime, whose names follow LC_TIME.
Text FormatDatePart(const UtcTime& time) {
  // The DaysInMonth check keeps out dates such as 29 February 2025, and the month and weekday
  // bounds keep the name tables' indexes valid.
  if (time.year < 0 || time.year > kLastYear || time.month < 1 || time.month > 12 || time.weekday < 0 ||
      time.weekday > 6 || time.day < 1 || time.day > DaysInMonth(time.year, time.month)) {
    return Unformattable();
  }
  char buffer[kDateFormatBufferSize + 1];
  int written = std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d", kWeekdayNames[time.weekday], time.day,
                              kMonthNames[time.month - 1], time.year);
  // The longest date, such as "Wed, 31 Dec 9999", takes 16 characters, so this only catches an
  // snprintf failure.
  if (written < 0 || written >= static_cast<int>(sizeof buffer)) return Unformattable();
  return Text(buffer, static_cast<std::size_t>(written));
}

Text FormatTimePart(const UtcTime& time) {
  if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 ||
      time.second > 59) {
    return Unformattable();
  }
  char buffer[kDateFormatBufferSize + 1];
  int written = std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", time.hour, time.minute, time.second);
  if (written < 0 || written >= static_cast<int>(sizeof buffer)) return Unformattable();
  return Text(buffer, static_cast<std::size_t>(written));
}

}  // namespace lumivo
