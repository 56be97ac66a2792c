// The Date text stays English UTC when the process runs in a far time zone under a
// non-English locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "http/responses.h"
#include "support/pinned_clock_fixture.h"
#include "support/scoped_env.h"

namespace lumivo {
namespace {

// The HTTP date of a count of seconds since 1970, worked out without the C library's
// calendar (days to civil date after H. Hinnant's public-domain algorithm).
std::string ExpectedDate(std::int64_t seconds) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::int64_t days = seconds / 86400;
  const std::int64_t inDay = seconds % 86400;
  const std::int64_t z = days + 719468;
  const std::int64_t era = z / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  const int weekday = static_cast<int>((days + 4) % 7);  // 1 January 1970 was a Thursday
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[weekday], day, kMonths[month - 1],
                year, static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60),
                static_cast<int>(inDay % 60));
  return text;
}

// Runs the Date text under TZ far east of UTC and a foreign LC_ALL (taken into the C
// library when the machine has such a locale), then puts both back.
struct ForeignRun {
  Text fromSystem;
  std::int64_t before = 0, after = 0;
  Text pinned;
};

ForeignRun RunInForeignSettings() {
  ForeignRun run;
  ScopedEnv zone("TZ", "LMV-14");  // fourteen hours east of UTC
  ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
  tzset();
  const std::string previousLocale = std::setlocale(LC_ALL, nullptr);
  const char* applied = std::setlocale(LC_ALL, "");
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "zh_CN.GBK", "zh_CN.UTF-8"}) {
    if (applied != nullptr && std::string(applied) != "C" && std::string(applied) != "POSIX") break;
    applied = std::setlocale(LC_ALL, name);
  }
  ::testing::Test::RecordProperty("locale", applied ? applied : "C");

  SetClockForTesting({});
  run.before = static_cast<std::int64_t>(std::time(nullptr));
  run.fromSystem = HttpDate();
  run.after = static_cast<std::int64_t>(std::time(nullptr));
  {
    PinnedClock clock{kPinnedTime};
    run.pinned = HttpDate();
  }
  std::setlocale(LC_ALL, previousLocale.c_str());
  return run;
}

TEST(HttpDatePosix, EnglishUtcInAFarZoneAndForeignLocale) {
  const ForeignRun run = RunInForeignSettings();
  tzset();  // TZ is back as it was
  EXPECT_EQ(run.pinned, kPinnedDate);
  EXPECT_TRUE(run.fromSystem == ExpectedDate(run.before) || run.fromSystem == ExpectedDate(run.after))
      << run.fromSystem << " vs " << ExpectedDate(run.before);
}

}  // namespace
}  // namespace lumivo
