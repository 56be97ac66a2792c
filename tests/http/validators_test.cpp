// HTTP dates in their three forms, a file's validators, and the conditional
// headers judged against them.
#include <gtest/gtest.h>

#include <optional>

#include "base/calendar.h"
#include "http/responses.h"
#include "http/validators.h"

namespace lumivo {
namespace {

// Three forms are read: the fixed-width one with a short weekday, the one with a full weekday,
// dashes and a two-digit year, and the asctime one with its day padded by a space. Everything else
// is rejected. That covers a zone other than GMT, an unpadded day, a lower-case month, trailing
// space, hour 24, and a day the month lacks. It also covers day 29 of month 2 in 2100, since a
// year divisible by 100 but not by 400 is not a leap year.
TEST(HttpDateTest, ReadsTheThreeFormsAndNothingElse) {
  const std::int64_t kNovember1994 = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
  const struct {
    Text text;
    std::optional<std::int64_t> seconds;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", kNovember1994},
      {"Sunday, 06-Nov-94 08:49:37 GMT", kNovember1994},
      {"Sun Nov  6 08:49:37 1994", kNovember1994},
      {"Sun Nov 16 08:49:37 1994", kNovember1994 + 10 * 86400},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Tue, 29 Feb 2028 23:59:59 GMT", 1835481599},
      {"Friday, 31-Dec-99 23:59:59 GMT", 946684799},   // two-digit years from 70 are of the 1900s
      {"Tuesday, 09-Dec-25 14:03:07 GMT", 1765288987}, // and below 70 of the 2000s
      {"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt},
      {"Sun, 31 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 29 Feb 2100 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun Nov 6 08:49:37 1994", std::nullopt},
      {"Sunday, 06-Nov-1994 08:49:37 GMT", std::nullopt},
      {"1994-11-06T08:49:37Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseHttpDate(c.text), c.seconds) << c.text;
  }
}

// Formatting then parsing gives back the same second count for every value here, from 0 up to
// 253402300799, the largest a four-digit year can hold. A count of -1 formats as the last second
// before 0.
TEST(HttpDateTest, WritesWhatItReads) {
  for (const std::int64_t seconds : {0LL, 784111777LL, 951782400LL, 1700000000LL, 4102444800LL, 253402300799LL}) {
    const Text text = HttpDate(UtcTimeOf(seconds));
    EXPECT_EQ(ParseHttpDate(text), seconds) << text;
  }
  EXPECT_EQ(HttpDate(UtcTimeOf(951782400)), "Tue, 29 Feb 2000 00:00:00 GMT");
  EXPECT_EQ(HttpDate(UtcTimeOf(-1)), "Wed, 31 Dec 1969 23:59:59 GMT");
}

// The tag is built from the size and the whole seconds in lower-case hex plus a part that follows
// the sub-second fraction. So 1000 and 1700000000 give 3e8 and 6553f100, and a zero fraction gives
// 0. Last-Modified drops the fraction, so two times within one second share the date but not the
// tag.
TEST(ValidatorsTest, TagFollowsSizeAndTimeDownToItsFraction) {
  const FileValidators base = ValidatorsOf(1000, {1700000000, 0});
  EXPECT_EQ(base.etag, "\"3e8-6553f100-0\"");
  EXPECT_EQ(base.lastModified, "Tue, 14 Nov 2023 22:13:20 GMT");
  EXPECT_EQ(base.modifiedSeconds, 1700000000);
  EXPECT_NE(ValidatorsOf(1001, {1700000000, 0}).etag, base.etag);
  EXPECT_NE(ValidatorsOf(1000, {1700000000, 1}).etag, base.etag);
  EXPECT_EQ(ValidatorsOf(1000, {1700000000, 999999999}).lastModified, base.lastModified);
  // Times the date cannot write go out as the nearest it can.
  EXPECT_EQ(ValidatorsOf(1, {-5, 0}).lastModified, "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(ValidatorsOf(1, {INT64_MAX, 0}).lastModified, "Fri, 31 Dec 9999 23:59:59 GMT");
}

// Each header passed in must end in CRLF. The helper adds the blank line that ends the request.
HttpRequest Request(const Text& headers) { return ParseRequest("GET /a HTTP/1.1\r\nHost: h\r\n" + headers + "\r\n"); }

// A weak tag matches its strong form, a list may hold spaces or span several header lines, and *
// matches any tag. A malformed entry before the tag, or an unquoted tag, makes the header miss. A
// date holds when the file is not newer than it, and a date that does not parse counts as a miss.
// When both headers are sent, the tag decides and the date is ignored.
TEST(ConditionsTest, NotModifiedWhenTheClientHoldsThisVersion) {
  const FileValidators v = ValidatorsOf(1000, {1700000000, 0});
  const Text tag = v.etag;
  const struct {
    const char* what;
    Text headers;
    bool notModified;
  } cases[] = {
      {"no condition", "", false},
      {"its tag", "If-None-Match: " + tag + "\r\n", true},
      {"its tag, weak", "If-None-Match: W/" + tag + "\r\n", true},
      {"a list holding it", "If-None-Match: \"a\",W/\"b\" , " + tag + "\r\n", true},
      {"a list on two lines", "If-None-Match: \"a\"\r\nIf-None-Match: " + tag + "\r\n", true},
      {"any", "If-None-Match: *\r\n", true},
      {"another tag", "If-None-Match: \"3e8-6553f100-1\"\r\n", false},
      {"its tag without quotes", "If-None-Match: 3e8-6553f100-0\r\n", false},
      {"a list broken before it", "If-None-Match: \"a\" junk, " + tag + "\r\n", false},
      {"a tag left open", "If-None-Match: \"3e8-6553f100-0\r\n", false},
      {"the same date", "If-Modified-Since: Tue, 14 Nov 2023 22:13:20 GMT\r\n", true},
      {"a later date", "If-Modified-Since: Tue, 14 Nov 2023 22:13:21 GMT\r\n", true},
      {"an earlier date", "If-Modified-Since: Tue, 14 Nov 2023 22:13:19 GMT\r\n", false},
      {"the same date in the asctime form", "If-Modified-Since: Tue Nov 14 22:13:20 2023\r\n", true},
      {"a date that is none", "If-Modified-Since: 0\r\n", false},
      {"a tag that misses beats a date that holds",
       "If-None-Match: \"x\"\r\nIf-Modified-Since: Tue, 14 Nov 2023 22:13:20 GMT\r\n", false},
      {"a tag that holds beats a date that misses",
       "If-Modified-Since: Thu, 01 Jan 1970 00:00:00 GMT\r\nIf-None-Match: " + tag + "\r\n", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsNotModified(Request(c.headers), v), c.notModified) << c.what;
  }
}

// If-Range must name exactly this version: its strong tag standing alone, or its exact
// modification second. A weak tag, a list, a later or earlier date, or text that is neither a tag
// nor a date refuses the range. With no If-Range at all, the range applies.
TEST(ConditionsTest, RangeOnlyOfTheVersionTheClientNames) {
  const FileValidators v = ValidatorsOf(1000, {1700000000, 0});
  const struct {
    const char* what;
    Text headers;
    bool applies;
  } cases[] = {
      {"no If-Range", "", true},
      {"its strong tag", "If-Range: " + v.etag + "\r\n", true},
      {"its tag as a weak one", "If-Range: W/" + v.etag + "\r\n", false},
      {"another tag", "If-Range: \"3e8-6553f0ff-0\"\r\n", false},
      {"a list of tags", "If-Range: \"a\", " + v.etag + "\r\n", false},
      {"its exact date", "If-Range: Tue, 14 Nov 2023 22:13:20 GMT\r\n", true},
      {"a later date", "If-Range: Tue, 14 Nov 2023 22:13:21 GMT\r\n", false},
      {"an earlier date", "If-Range: Tue, 14 Nov 2023 22:13:19 GMT\r\n", false},
      {"neither", "If-Range: yes\r\n", false},
      {"empty", "If-Range:\r\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RangeStillApplies(Request(c.headers), v), c.applies) << c.what;
  }
}

}  // namespace
}  // namespace lumivo
