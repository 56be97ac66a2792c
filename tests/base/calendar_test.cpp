// The calendar: days since 1970 and dates agree both ways across leap days,
// centuries and the years before 1970, and each day has its weekday.
#include <gtest/gtest.h>

#include "base/calendar.h"

namespace lumivo {
namespace {

// Each case checks DaysFromCivil and CivilDateOf against one known day, from day -719468 (1 March
// of year 0) to the end of year 9999.
TEST(CalendarTest, DaysAndDatesAgreeBothWays) {
  const struct {
    std::int64_t days;
    CivilDate date;
    int weekday;  // 0 = Sunday
  } cases[] = {
      {0, {1970, 1, 1}, 4},
      {-1, {1969, 12, 31}, 3},
      {59, {1970, 3, 1}, 0},
      {11016, {2000, 2, 29}, 2},
      {11017, {2000, 3, 1}, 3},
      {-25508, {1900, 3, 1}, 4},   // 1900 was no leap year
      {-719468, {0, 3, 1}, 3},
      {2932896, {9999, 12, 31}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(DaysFromCivil(c.date.year, c.date.month, c.date.day), c.days);
    const CivilDate date = CivilDateOf(c.days);
    EXPECT_EQ(date.year, c.date.year);
    EXPECT_EQ(date.month, c.date.month);
    EXPECT_EQ(date.day, c.date.day);
    // Weekdays are checked only for years from 1 on. 3723 seconds is 1:02:03, so UtcTimeOf must
    // give back exactly that time of day.
    if (c.date.year >= 1) {
      const UtcTime time = UtcTimeOf(c.days * kSecondsPerDay + 3723);
      EXPECT_EQ(time.weekday, c.weekday);
      EXPECT_EQ(time.hour * 3600 + time.minute * 60 + time.second, 3723);
    }
  }
}

// Walks every day from 1900-01-01 to 2300-12-31, advancing an expected date by hand with
// DaysInMonth. A skipped or repeated day, or a wrong leap rule for 1900, 2000 or 2100, stops the
// test at the first bad day.
TEST(CalendarTest, EveryDayOfFourCenturiesFollowsTheDayBefore) {
  CivilDate expected{1900, 1, 1};
  for (std::int64_t days = DaysFromCivil(1900, 1, 1); days <= DaysFromCivil(2300, 12, 31); ++days) {
    const CivilDate date = CivilDateOf(days);
    ASSERT_EQ(date.year, expected.year) << days;
    ASSERT_EQ(date.month, expected.month) << days;
    ASSERT_EQ(date.day, expected.day) << days;
    ASSERT_EQ(DaysFromCivil(date.year, date.month, date.day), days);
    if (++expected.day > DaysInMonth(expected.year, expected.month)) {
      expected.day = 1;
      if (++expected.month > 12) {
        expected.month = 1;
        ++expected.year;
      }
    }
  }
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2023, 2), 28);
}

}  // namespace
}  // namespace lumivo
