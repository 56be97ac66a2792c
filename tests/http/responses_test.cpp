// The response texts byte for byte, their rendering with date, lengths and content
// types, and the Date text.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/gbk_text.h"
#include "http/responses.h"
#include "support/pinned_clock_fixture.h"

namespace lumivo {
namespace {

// Placeholders as they stand in the templates: 时间, 长度, 类型, 范围, 标签.
const std::string kTime = "\xCA\xB1\xBC\xE4";
const std::string kLength = "\xB3\xA4\xB6\xC8";
const std::string kType = "\xC0\xE0\xD0\xCD";
const std::string kRange = "\xB7\xB6\xCE\xA7";
const std::string kValidators = "\xB1\xEA\xC7\xA9";

// 连接已经达到上限，请稍后重试
const std::string kBusyBody =
    "\xC1\xAC\xBD\xD3\xD2\xD1\xBE\xAD\xB4\xEF\xB5\xBD\xC9\xCF\xCF\xDE\xA3\xAC\xC7\xEB\xC9\xD4\xBA\xF3\xD6\xD8\xCA\xD4";
// 文件不存在
const std::string kNotFoundBody = "\xCE\xC4\xBC\xFE\xB2\xBB\xB4\xE6\xD4\xDA";
// 服务器内部错误
const std::string kServerErrorBody = "\xB7\xFE\xCE\xF1\xC6\xF7\xC4\xDA\xB2\xBF\xB4\xED\xCE\xF3";
// 禁止访问
const std::string kForbiddenBody = "\xBD\xFB\xD6\xB9\xB7\xC3\xCE\xCA";
// 不支持此请求方法
const std::string kMethodNotAllowedBody = "\xB2\xBB\xD6\xA7\xB3\xD6\xB4\xCB\xC7\xEB\xC7\xF3\xB7\xBD\xB7\xA8";

// A file's validators as ValidatorsOf gives them for 1000 bytes changed at 2025-12-09 14:03:07.
const FileValidators kFileValidators = {1765288987, "Tue, 09 Dec 2025 14:03:07 GMT", "\"3e8-69382c1b-0\""};

// Counts non-overlapping occurrences. Each search resumes just past the previous match, so "aa"
// counts once in "aaa". The tests use it to prove that a header line appears exactly once, not
// merely somewhere.
int CountOf(const std::string& text, const std::string& word) {
  int count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++count;
  return count;
}

// Each test gets freshly built texts and a clock pinned at kPinnedTime. Every render therefore
// writes kPinnedDate into the Date line until a test calls clock.Set. texts is declared first, so
// it is built before the clock is pinned.
class ResponsesTest : public ::testing::Test {
 protected:
  ResponseTexts texts = BuildResponseTexts();
  PinnedClock clock{kPinnedTime};
};

// The fixed error answers leave the time placeholder unfilled but already carry their real
// Content-Length, so only the Date needs filling when they are sent. Of these answers, only the
// busy one adds Retry-After and only the 405 one adds Allow.
TEST_F(ResponsesTest, FixedTemplatesByteForByte) {
  const struct {
    const char* name;
    const Text& text;
    std::string expected;
  } cases[] = {
      {"busy", texts.BusyResponse,
       "HTTP/1.1 503 Service Unavailable\r\nServer: MorvexServer/1.0\r\nDate: " + kTime +
           "\r\nConnection: close\r\nRetry-After: 1\r\nContent-Length: 28\r\nContent-Type: text/html\r\n\r\n" +
           kBusyBody},
      {"not found", texts.NotFoundResponse,
       "HTTP/1.1 404 Object Not Found\r\nServer: MorvexServer/1.0\r\nDate: " + kTime +
           "\r\nConnection: close\r\nContent-Length: 10\r\nContent-Type: text/html\r\n\r\n" + kNotFoundBody},
      {"server error", texts.ServerErrorResponse,
       "HTTP/1.1 500 Error\r\nServer: MorvexServer/1.0\r\nDate: " + kTime +
           "\r\nConnection: close\r\nContent-Length: 14\r\nContent-Type: text/html\r\n\r\n" + kServerErrorBody},
      {"forbidden", texts.ForbiddenResponse,
       "HTTP/1.1 403 Forbidden\r\nServer: MorvexServer/1.0\r\nDate: " + kTime +
           "\r\nConnection: close\r\nContent-Length: 8\r\nContent-Type: text/html\r\n\r\n" + kForbiddenBody},
      {"method not allowed", texts.MethodNotAllowedResponse,
       "HTTP/1.1 405 Method Not Allowed\r\nServer: MorvexServer/1.0\r\nDate: " + kTime +
           "\r\nConnection: close\r\nAllow: GET, HEAD\r\nContent-Length: 16\r\nContent-Type: text/html\r\n\r\n" +
           kMethodNotAllowedBody},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, c.expected) << c.name;
    // The declared length is the body's GBK byte count, and the body ends the text.
    const std::size_t bodyStart = c.text.find("\r\n\r\n") + 4;
    const std::size_t lengthAt = c.text.find("Content-Length: ") + 16;
    const Text length = std::to_string(c.text.size() - bodyStart);
    EXPECT_EQ(length + "\r\n", c.text.substr(lengthAt, length.size() + 2)) << c.name;
  }
}

// In the success templates the validators placeholder sits directly before Cache-control and has
// no line end of its own. When a render has no validators it vanishes and the lines around it stay
// well formed, as RenderedSuccessHeader shows. The 304 template has no length or type placeholder
// at all.
TEST_F(ResponsesTest, SuccessTemplatesByteForByte) {
  EXPECT_EQ(texts.OkResponseHeader,
            "HTTP/1.1 200 OK\r\nServer: MorvexServer/1.0\r\nDate: " + kTime + "\r\nContent-Length: " + kLength +
                "\r\nContent-Type: " + kType + "\r\nAccept-Ranges: bytes\r\n" + kValidators +
                "Cache-control: private\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(texts.PartialResponseHeader,
            "HTTP/1.1 206 Partial Content\r\nServer: MorvexServer/1.0\r\nDate: " + kTime + "\r\nContent-Length: " +
                kLength + "\r\nContent-Range: bytes " + kRange + "\r\nContent-Type: " + kType +
                "\r\nAccept-Ranges: bytes\r\n" + kValidators + "Cache-control: private\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(texts.NotModifiedResponse, "HTTP/1.1 304 Not Modified\r\nServer: MorvexServer/1.0\r\nDate: " + kTime +
                                           "\r\n" + kValidators + "Cache-control: private\r\nConnection: close\r\n\r\n");
}

// Rendered validators are two complete lines, Last-Modified then ETag, each ending in CRLF. In all
// three headers that carry them they take the placeholder's spot just before Cache-control. The
// partial header's length of 10 is 19 - 10 + 1.
TEST_F(ResponsesTest, ValidatorsStandBeforeTheCacheLine) {
  const std::string validatorLines =
      "Last-Modified: Tue, 09 Dec 2025 14:03:07 GMT\r\nETag: \"3e8-69382c1b-0\"\r\nCache-control: private\r\n";
  const std::string date = std::string("Date: ") + kPinnedDate + "\r\n";
  EXPECT_EQ(RenderOkHeader(texts, 1000, "text/html", kFileValidators),
            "HTTP/1.1 200 OK\r\nServer: MorvexServer/1.0\r\n" + date +
                "Content-Length: 1000\r\nContent-Type: text/html\r\nAccept-Ranges: bytes\r\n" + validatorLines +
                "Connection: close\r\n\r\n");
  EXPECT_EQ(RenderPartialHeader(texts, 10, 19, 1000, "text/html", kFileValidators),
            "HTTP/1.1 206 Partial Content\r\nServer: MorvexServer/1.0\r\n" + date +
                "Content-Length: 10\r\nContent-Range: bytes 10-19/1000\r\nContent-Type: text/html\r\n"
                "Accept-Ranges: bytes\r\n" + validatorLines + "Connection: close\r\n\r\n");
  EXPECT_EQ(RenderNotModified(texts, kFileValidators),
            "HTTP/1.1 304 Not Modified\r\nServer: MorvexServer/1.0\r\n" + date + validatorLines +
                "Connection: close\r\n\r\n");
  // The validators of one file never stand in the header of the next one on the thread.
  EXPECT_EQ(CountOf(RenderOkHeader(texts, 1000, "text/html"), "ETag"), 0);
}

// Rendering a fixed answer fills only the Date. Its length and body come through from the template
// unchanged.
TEST_F(ResponsesTest, RenderedFixedResponses) {
  const std::string date = std::string("Date: ") + kPinnedDate + "\r\n";
  EXPECT_EQ(RenderFixedResponse(texts.BusyResponse),
            "HTTP/1.1 503 Service Unavailable\r\nServer: MorvexServer/1.0\r\n" + date +
                "Connection: close\r\nRetry-After: 1\r\nContent-Length: 28\r\nContent-Type: text/html\r\n\r\n" +
                kBusyBody);
  EXPECT_EQ(RenderFixedResponse(texts.NotFoundResponse),
            "HTTP/1.1 404 Object Not Found\r\nServer: MorvexServer/1.0\r\n" + date +
                "Connection: close\r\nContent-Length: 10\r\nContent-Type: text/html\r\n\r\n" + kNotFoundBody);
  EXPECT_EQ(RenderFixedResponse(texts.ServerErrorResponse),
            "HTTP/1.1 500 Error\r\nServer: MorvexServer/1.0\r\n" + date +
                "Connection: close\r\nContent-Length: 14\r\nContent-Type: text/html\r\n\r\n" + kServerErrorBody);
}

TEST_F(ResponsesTest, RenderedSuccessHeader) {
  EXPECT_EQ(RenderOkHeader(texts, 1234, "text/html"),
            std::string("HTTP/1.1 200 OK\r\nServer: MorvexServer/1.0\r\nDate: ") + kPinnedDate +
                "\r\nContent-Length: 1234\r\nContent-Type: text/html\r\nAccept-Ranges: bytes\r\n"
                "Cache-control: private\r\nConnection: close\r\n\r\n");
}

// The length is written as the plain signed decimal of the 64-bit value. Zero and negatives pass
// through as given, and values past 32 bits keep all their digits, up to the 19 of INT64_MAX.
TEST_F(ResponsesTest, SuccessHeaderLengths) {
  const struct {
    std::int64_t length;
    const char* line;
  } cases[] = {
      {0, "\r\nContent-Length: 0\r\n"},
      {-5, "\r\nContent-Length: -5\r\n"},
      {8000, "\r\nContent-Length: 8000\r\n"},
      {5368709120, "\r\nContent-Length: 5368709120\r\n"},
      {INT64_MAX, "\r\nContent-Length: 9223372036854775807\r\n"},
  };
  for (const auto& c : cases) {
    const Bytes header = RenderOkHeader(texts, c.length, "text/plain");
    // The searched line carries CRLF on both sides, so "8000" cannot match inside a longer number.
    // The second count proves there is no stray second length line.
    EXPECT_EQ(CountOf(header, c.line), 1) << c.length;
    EXPECT_EQ(CountOf(header, "Content-Length"), 1) << c.length;
  }
}

// Headers rendered one after the other on one thread, each differing from the one
// before in one input only, each carry their own inputs.
TEST_F(ResponsesTest, SuccessHeadersInARowFollowEachInput) {
  // Only the 200 header of the copy is renamed. Each row changes one input from the row before:
  // the length, then the type, then the texts, then the clock. A render that returned its previous
  // output on the same thread would miss the expected line of at least one row.
  ResponseTexts renamed = texts;
  renamed.OkResponseHeader = ReplaceAll(renamed.OkResponseHeader, "MorvexServer", "Other");
  const struct {
    const ResponseTexts* texts;
    std::int64_t length;
    const char* type;
    bool later;
    const char* expected;
  } renders[] = {
      {&texts, 7, "text/html", false, "Content-Length: 7\r\nContent-Type: text/html\r\n"},
      {&texts, 7, "text/html", false, "Content-Length: 7\r\nContent-Type: text/html\r\n"},
      {&texts, 8, "text/html", false, "Content-Length: 8\r\nContent-Type: text/html\r\n"},
      {&texts, 8, "text/plain", false, "Content-Length: 8\r\nContent-Type: text/plain\r\n"},
      {&renamed, 8, "text/plain", false, "Server: Other/1.0\r\n"},
      {&renamed, 8, "text/plain", true, "Date: Fri, 02 Jan 2026 03:04:05 GMT\r\n"},
  };
  for (const auto& r : renders) {
    // Only the last row moves the clock, so every row before it carries kPinnedDate. Hour 3,
    // minute 4 and second 5 of the set time come out as 03:04:05.
    if (r.later) clock.Set({2026, 1, 2, 5, 3, 4, 5});
    const Bytes header = RenderOkHeader(*r.texts, r.length, r.type);
    EXPECT_EQ(CountOf(header, r.expected), 1) << r.expected;
    EXPECT_EQ(CountOf(header, "Content-Length"), 1);
  }
}

TEST_F(ResponsesTest, ContentTypeHoldingALineEndAddsAHeaderLine) {
  const Bytes header = RenderOkHeader(texts, 10, "application/octet-stream\r\nX-Extra: 1");
  EXPECT_NE(header.find("\r\nContent-Type: application/octet-stream\r\nX-Extra: 1\r\nAccept-Ranges: bytes\r\n"),
            std::string::npos);
  EXPECT_EQ(CountOf(header, "Accept-Ranges: bytes\r\n"), 1);
}

// Substitution runs once over the template, and text put in for one placeholder is not searched
// again. Placeholder bytes inside the type therefore stay as given, and kPinnedDate appears only
// in the Date line.
TEST_F(ResponsesTest, SubstitutedValuesAreNotRescanned) {
  // A content type that happens to hold another placeholder is sent as it is.
  const Bytes header = RenderOkHeader(texts, 1, "x/" + kTime + kLength);
  EXPECT_NE(header.find("Content-Type: x/" + kTime + kLength + "\r\n"), std::string::npos);
  EXPECT_EQ(CountOf(header, kPinnedDate), 1);
}

// Rendering builds new bytes and leaves the template it reads unchanged. It also reads the clock
// at each call, so the answer rendered after clock.Set carries the new date and the earlier one
// the pinned date, each in exactly one Date line.
TEST_F(ResponsesTest, RenderingLeavesTheTemplateAndDatesFollowTheClock) {
  const ResponseTexts pristine = BuildResponseTexts();
  const UtcTime later = {2026, 1, 2, 5, 3, 4, 5};
  const Bytes first = RenderFixedResponse(texts.NotFoundResponse);
  clock.Set(later);
  const Bytes second = RenderFixedResponse(texts.NotFoundResponse);
  const Bytes header = RenderOkHeader(texts, 1, "text/plain");

  EXPECT_EQ(texts.NotFoundResponse, pristine.NotFoundResponse);
  EXPECT_EQ(texts.OkResponseHeader, pristine.OkResponseHeader);
  EXPECT_EQ(CountOf(first, "\r\nDate: "), 1);
  EXPECT_EQ(CountOf(first, std::string("\r\nDate: ") + kPinnedDate + "\r\n"), 1);
  EXPECT_EQ(CountOf(second, "\r\nDate: "), 1);
  EXPECT_EQ(CountOf(second, "\r\nDate: Fri, 02 Jan 2026 03:04:05 GMT\r\n"), 1);
  EXPECT_EQ(CountOf(header, "\r\nDate: Fri, 02 Jan 2026 03:04:05 GMT\r\n"), 1);
}

// Every renderer is checked here, with and without validators, to leave no placeholder unfilled
// and no NUL byte behind.
TEST_F(ResponsesTest, RenderedTextsCarryNoNulAndNoPlaceholder) {
  const Bytes rendered[] = {
      RenderFixedResponse(texts.BusyResponse),
      RenderFixedResponse(texts.NotFoundResponse),
      RenderFixedResponse(texts.ServerErrorResponse),
      RenderOkHeader(texts, 7, "image/gif"),
      RenderPartialHeader(texts, 1, 6, 7, "image/gif"),
      RenderRangeNotSatisfiable(texts, 7),
      RenderMoved(texts, "/sub/"),
      RenderFixedResponse(texts.ForbiddenResponse),
      RenderFixedResponse(texts.MethodNotAllowedResponse),
      RenderNotModified(texts, kFileValidators),
      RenderOkHeader(texts, 7, "image/gif", kFileValidators),
  };
  for (const auto& r : rendered) {
    EXPECT_EQ(r.find('\0'), std::string::npos) << r;
    for (const auto& word : {kTime, kLength, kType, kRange, kValidators}) EXPECT_EQ(r.find(word), std::string::npos) << r;
  }
  // The busy answer ends on the last byte of its body, with nothing appended after it.
  EXPECT_EQ(rendered[0].back(), '\xD4');
}

// Content-Length is last - first + 1, since both ends are inclusive: 500 to 999 gives 500, and 999
// to 999 gives 1. In the last row 5368709119 - 4294967796 + 1 = 1073741324, and all three range
// numbers lie beyond 32 bits.
TEST_F(ResponsesTest, PartialHeaders) {
  const struct {
    std::int64_t first, last, total;
    const char* lengthAndRange;
  } cases[] = {
      {0, 0, 1, "Content-Length: 1\r\nContent-Range: bytes 0-0/1\r\n"},
      {500, 999, 1000, "Content-Length: 500\r\nContent-Range: bytes 500-999/1000\r\n"},
      {999, 999, 1000, "Content-Length: 1\r\nContent-Range: bytes 999-999/1000\r\n"},
      {0, 1, 100000, "Content-Length: 2\r\nContent-Range: bytes 0-1/100000\r\n"},
      {1000, 1999, 100000, "Content-Length: 1000\r\nContent-Range: bytes 1000-1999/100000\r\n"},
      {4294967796, 5368709119, 5368709120,
       "Content-Length: 1073741324\r\nContent-Range: bytes 4294967796-5368709119/5368709120\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RenderPartialHeader(texts, c.first, c.last, c.total, "video/mp4"),
              std::string("HTTP/1.1 206 Partial Content\r\nServer: MorvexServer/1.0\r\nDate: ") + kPinnedDate +
                  "\r\n" + c.lengthAndRange +
                  "Content-Type: video/mp4\r\nAccept-Ranges: bytes\r\nCache-control: private\r\n"
                  "Connection: close\r\n\r\n")
        << c.first << "-" << c.last;
  }
}

TEST_F(ResponsesTest, RangeNotSatisfiable) {
  EXPECT_EQ(RenderRangeNotSatisfiable(texts, 1000),
            std::string("HTTP/1.1 416 Range Not Satisfiable\r\nServer: MorvexServer/1.0\r\nDate: ") + kPinnedDate +
                "\r\nConnection: close\r\nContent-Range: bytes */1000\r\nContent-Length: 0\r\n\r\n");
  EXPECT_NE(RenderRangeNotSatisfiable(texts, 5368709120).find("\r\nContent-Range: bytes */5368709120\r\n"),
            std::string::npos);
}

// The location keeps its ordinary bytes, including existing % escapes and the query characters ? &
// =. CR, LF, NUL, DEL, the space, the backslash and the high bytes of the GBK and UTF-8 rows
// become %XX in upper-case hex. Placeholder bytes in a location are escaped, never filled in.
TEST_F(ResponsesTest, MovedAnswers) {
  const struct {
    const char* name;
    Text location;
    const char* line;
  } cases[] = {
      {"folder", "/sub/", "Location: /sub/\r\n"},
      {"escapes kept", "/a%20b/", "Location: /a%20b/\r\n"},
      {"query characters kept", "/a/?x=1&y=2", "Location: /a/?x=1&y=2\r\n"},
      {"line end cannot split the header", "/a\r\nSet-Cookie: x/", "Location: /a%0D%0ASet-Cookie:%20x/\r\n"},
      {"lone line feed", "/a\nb/", "Location: /a%0Ab/\r\n"},
      {"GBK bytes escaped, placeholders not substituted", "/" + kTime + "/", "Location: /%CA%B1%BC%E4/\r\n"},
      {"UTF-8 bytes escaped", "/\xE4\xB8\xAD/", "Location: /%E4%B8%AD/\r\n"},
      {"NUL and DEL", std::string("/\0\x7F/", 4), "Location: /%00%7F/\r\n"},
      {"a backslash, which browsers read as a slash", "/\\\\host/", "Location: /%5C%5Chost/\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RenderMoved(texts, c.location),
              std::string("HTTP/1.1 301 Moved Permanently\r\nServer: MorvexServer/1.0\r\nDate: ") + kPinnedDate +
                  "\r\nConnection: close\r\n" + c.line + "Content-Length: 0\r\n\r\n")
        << c.name;
  }
}

// The fields run year, month, day, weekday, hour, minute, second. The weekday counts from 0 for
// Sunday, as the rows pair 0 with Sun and 2 with Tue. Day and time fields are zero-padded to two
// digits, and the rows cover every month and every weekday.
TEST(HttpDate, Table) {
  const struct {
    UtcTime time;
    const char* text;
  } cases[] = {
      {{2025, 12, 9, 2, 14, 3, 7}, "Tue, 09 Dec 2025 14:03:07 GMT"},
      {{2024, 2, 29, 4, 0, 0, 0}, "Thu, 29 Feb 2024 00:00:00 GMT"},
      {{2000, 2, 29, 2, 6, 7, 8}, "Tue, 29 Feb 2000 06:07:08 GMT"},
      {{2025, 1, 1, 3, 9, 5, 1}, "Wed, 01 Jan 2025 09:05:01 GMT"},
      {{2025, 3, 2, 0, 13, 0, 0}, "Sun, 02 Mar 2025 13:00:00 GMT"},
      {{2025, 4, 10, 4, 23, 59, 59}, "Thu, 10 Apr 2025 23:59:59 GMT"},
      {{2025, 5, 16, 5, 12, 0, 0}, "Fri, 16 May 2025 12:00:00 GMT"},
      {{2025, 6, 21, 6, 10, 10, 10}, "Sat, 21 Jun 2025 10:10:10 GMT"},
      {{2025, 7, 13, 0, 1, 2, 3}, "Sun, 13 Jul 2025 01:02:03 GMT"},
      {{2025, 8, 4, 1, 20, 30, 40}, "Mon, 04 Aug 2025 20:30:40 GMT"},
      {{2025, 9, 23, 2, 11, 11, 11}, "Tue, 23 Sep 2025 11:11:11 GMT"},
      {{2025, 10, 8, 3, 0, 59, 58}, "Wed, 08 Oct 2025 00:59:58 GMT"},
      {{2025, 11, 27, 4, 22, 0, 1}, "Thu, 27 Nov 2025 22:00:01 GMT"},
      {{1999, 12, 31, 5, 23, 59, 59}, "Fri, 31 Dec 1999 23:59:59 GMT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HttpDate(c.time), c.text);
  }
}

TEST(HttpDate, UnformattablePartsStayBlank) {
  // A part the formatter cannot fill keeps its buffer of 30 spaces, as on Windows.
  const std::string blank(30, ' ');
  // Month 13, and day 30 of month 2, leave the whole date part blank, comma included, while the
  // time still follows. Hour 24 blanks only the time part, and " GMT" ends the text in each case.
  EXPECT_EQ(HttpDate(UtcTime{2025, 13, 9, 2, 14, 3, 7}), blank + " 14:03:07 GMT");
  EXPECT_EQ(HttpDate(UtcTime{2025, 2, 30, 0, 14, 3, 7}), blank + " 14:03:07 GMT");
  EXPECT_EQ(HttpDate(UtcTime{2025, 12, 9, 2, 24, 0, 0}), "Tue, 09 Dec 2025 " + blank + " GMT");
}

// After SetClockForTesting({}) the date comes from the system clock. The 29 bytes are the fixed
// width: a three-letter day and ", " give 5, "dd Mon yyyy " adds 12, "hh:mm:ss" adds 8, and " GMT"
// takes the last 4 from offset 25.
TEST(HttpDate, SystemClockGivesTheFixedForm) {
  SetClockForTesting({});
  const Text date = HttpDate();
  ASSERT_EQ(date.size(), 29u) << date;
  EXPECT_EQ(date.substr(3, 2), ", ");
  EXPECT_EQ(date.substr(25), " GMT");
  const UtcTime now = CurrentUtcTime();
  EXPECT_GE(now.year, 2024);
}

// Reading the system time just before and just after each date brackets it, so the date must equal
// one of the two even when a second turns between them. The loop ends after two changes of second,
// about two seconds in, or after at most 500 reads.
TEST(HttpDate, SystemDateFollowsTheClockFromSecondToSecond) {
  SetClockForTesting({});
  // Each date matches the system's time read just before or just after it, also
  // when the second changes between two answers of the same thread.
  constexpr int kSecondsWatched = 2;
  constexpr int kReadsAtMost = 500;  // 20 ms apart: ten seconds
  Text previous = HttpDate();
  int changes = 0;
  for (int read = 0; read < kReadsAtMost && changes < kSecondsWatched; ++read) {
    const Text before = HttpDate(SystemUtcTime());
    const Text date = HttpDate();
    const Text after = HttpDate(SystemUtcTime());
    ASSERT_TRUE(date == before || date == after) << date << " between " << before << " and " << after;
    // previous starts with the date read before the loop, so the first change is counted only if
    // the second turns after that read.
    if (date != previous) ++changes;
    previous = date;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(changes, kSecondsWatched);
}

// Four threads render while the main thread moves the pinned clock through fifty seconds. Each
// thread counts into its own slot of wellFormed, so the counters need no lock. A header counts as
// well formed when it holds exactly one Date line and more than 100 bytes, so a missing, doubled
// or cut-short header shows up as a shortfall.
TEST(HttpDate, RendersFromManyThreadsWhileTheClockMoves) {
  constexpr int kThreads = 4;
  constexpr int kRendersPerThread = 200;
  const ResponseTexts texts = BuildResponseTexts();
  PinnedClock clock{kPinnedTime};
  std::vector<std::thread> threads;
  std::vector<int> wellFormed(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRendersPerThread; ++i) {
        const Bytes header = RenderOkHeader(texts, i, "text/plain");
        if (CountOf(header, "\r\nDate: ") == 1 && header.size() > 100) ++wellFormed[t];
      }
    });
  }
  // The clock may finish moving before or after the threads do. The test requires each render to
  // be well formed whatever second it reads, not that every second is seen.
  for (int second = 0; second < 50; ++second) clock.Set(UtcTime{2025, 12, 9, 2, 14, 3, second});
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wellFormed[t], kRendersPerThread);
}

}  // namespace
}  // namespace lumivo
