// The proleptic Gregorian calendar in whole days since 1970-01-01, and the English
// names of its weekdays and months as dates on the wire spell them, whatever the locale.
#pragma once

#include <cstdint>

#include "base/clock.h"

namespace lumivo {

inline constexpr std::int64_t kSecondsPerDay = 86400;
inline constexpr const char* kWeekdayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
inline constexpr const char* kLongWeekdayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};
inline constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// One day of the calendar.
struct CivilDate {
  std::int64_t year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
};

bool IsLeapYear(std::int64_t year);

// The days of a month (1-12) of year.
int DaysInMonth(std::int64_t year, int month);

// Days since 1970-01-01 of a date (month and day already in range); negative before it.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day);

// The date of a day counted from 1970-01-01, negative days included.
CivilDate CivilDateOf(std::int64_t days);

// A moment in seconds since 1970 as whole days since 1970-01-01 and the seconds of
// its day (0 to 86399), counted down for moments before 1970.
struct DayAndTime {
  std::int64_t days = 0;
  std::int64_t secondOfDay = 0;
};
DayAndTime DayAndTimeOf(std::int64_t seconds);

// The UTC calendar time of seconds since 1970 (any year the Date header can write).
UtcTime UtcTimeOf(std::int64_t seconds);

}  // namespace lumivo
