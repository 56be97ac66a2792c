// H. Hinnant's day algorithms: whole 400-year eras of 146,097 days, counted from
// 0000-03-01 so that the leap day ends each year.
#include "base/calendar.h"

namespace lumivo {

bool IsLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(std::int64_t year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day ends the shifted year.
  year -= month <= 2;
  // Rounds down for negative years: year -1 gives -400 / 400 = era -1, not 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // Day of the March-based year: 1 March gives 0, and 1 January gives (153 * 10 + 2) / 5 = 306.
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1970-01-01 the era is 4 and dayOfEra is 135080, and 4 * 146097 + 135080 = 719468, so the
  // offset yields 0.
  return era * 146097 + dayOfEra - 719468;
}

CivilDate CivilDateOf(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  CivilDate date;
  date.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  // Shifted months 10 and 11 are January and February, which belong to the next year.
  date.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
}

DayAndTime DayAndTimeOf(std::int64_t seconds) {
  DayAndTime split{seconds / kSecondsPerDay, seconds % kSecondsPerDay};
  // Division truncates toward zero, so -1 second gives 0 days and -1 seconds; this turns that into
  // day -1 at 86399.
  if (split.secondOfDay < 0) {
    split.secondOfDay += kSecondsPerDay;
    --split.days;
  }
  return split;
}

UtcTime UtcTimeOf(std::int64_t seconds) {
  const auto [days, rest] = DayAndTimeOf(seconds);
  const CivilDate date = CivilDateOf(days);
  // days % 7 may be as low as -6, and adding 11 keeps the sum positive: day 0 gives 4 and day -1
  // gives 3.
  const int weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return UtcTime{static_cast<int>(date.year), date.month, date.day, weekday, static_cast<int>(rest / 3600),
                 static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60)};
}

}  // namespace lumivo
