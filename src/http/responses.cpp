#include "http/responses.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>

#include "base/clock.h"
#include "http/percent_encoding.h"

namespace lumivo {
namespace {

// Placeholder words, substituted at answer time; as GBK characters they can never be
// matched by bytes that straddle two characters of the text around them.
const Text kTimeWord = "\xCA\xB1\xBC\xE4";      // 时间
const Text kLengthWord = "\xB3\xA4\xB6\xC8";    // 长度
const Text kTypeWord = "\xC0\xE0\xD0\xCD";      // 类型
const Text kRangeWord = "\xB7\xB6\xCE\xA7";     // 范围
const Text kLocationWord = "\xCE\xBB\xD6\xC3";  // 位置
// Stands alone where a file's validator lines go, or nothing when it has none.
const Text kValidatorsWord = "\xB1\xEA\xC7\xA9";  // 标签

const Text kServerLine = "Server: MorvexServer/1.0\r\n";
const Text kDateLine = "Date: " + kTimeWord + "\r\n";
const Text kConnectionCloseLine = "Connection: close\r\n";
const Text kHtmlTypeAndEnd = "Content-Type: text/html\r\n\r\n";

// 连接已经达到上限，请稍后重试 (the connection limit has been reached, please try again later)
const Text kBusyBody =
    "\xC1\xAC\xBD\xD3\xD2\xD1\xBE\xAD\xB4\xEF\xB5\xBD\xC9\xCF\xCF\xDE\xA3\xAC\xC7\xEB\xC9\xD4\xBA\xF3\xD6\xD8\xCA\xD4";
// 文件不存在 (the file does not exist)
const Text kNotFoundBody = "\xCE\xC4\xBC\xFE\xB2\xBB\xB4\xE6\xD4\xDA";
// 服务器内部错误 (internal server error)
const Text kServerErrorBody = "\xB7\xFE\xCE\xF1\xC6\xF7\xC4\xDA\xB2\xBF\xB4\xED\xCE\xF3";
// 禁止访问 (access forbidden)
const Text kForbiddenBody = "\xBD\xFB\xD6\xB9\xB7\xC3\xCE\xCA";
// 不支持此请求方法 (this request method is not supported)
const Text kMethodNotAllowedBody = "\xB2\xBB\xD6\xA7\xB3\xD6\xB4\xCB\xC7\xEB\xC7\xF3\xB7\xBD\xB7\xA8";

std::mutex clockLock;
std::function<UtcTime()> testClock;
// Set while a test clock is in place, so that the system's time is read without the lock.
std::atomic<bool> testClockSet{false};

// The Date text of the current second, kept by each thread: every answer of one
// second carries the same text, formatted once per thread and second.
struct DateCache {
  std::int64_t second = -1;
  Text text;
};
thread_local DateCache tDateCache;

// The lines every answer without a file starts with: its status line, Server, Date
// and Connection, then its own line when it has one.
Text CommonLines(const char* statusLine, const Text& ownLine) {
  return statusLine + kServerLine + kDateLine + kConnectionCloseLine + ownLine;
}

// A complete answer with a short GBK body; ownLine, when given, follows the
// Connection line. Content-Length counts the body's GBK bytes.
Text FixedResponse(const char* statusLine, const Text& ownLine, const Text& body) {
  return CommonLines(statusLine, ownLine) + "Content-Length: " + std::to_string(body.size()) + "\r\n" +
         kHtmlTypeAndEnd + body;
}

// An answer without a body: the fixed responses' Server, Date and Connection
// lines, one line of its own, and a length of 0.
Text EmptyBodyResponse(const char* statusLine, const Text& ownLine) {
  return CommonLines(statusLine, ownLine) + "Content-Length: 0\r\n\r\n";
}

// A success header; the partial one adds its Content-Range line after Content-Length.
// A made page's leaves out Accept-Ranges: its bytes are made anew for each version.
Text SuccessHeader(const char* statusLine, bool withRange, bool offersRanges = true) {
  Text text;
  text += statusLine;
  text += kServerLine;
  text += kDateLine;
  text += "Content-Length: " + kLengthWord + "\r\n";
  if (withRange) text += "Content-Range: bytes " + kRangeWord + "\r\n";
  text += "Content-Type: " + kTypeWord + "\r\n";
  if (offersRanges) text += "Accept-Ranges: bytes\r\n";
  text += kValidatorsWord;
  text += "Cache-control: private\r\n";
  text += kConnectionCloseLine;
  text += "\r\n";
  return text;
}

// The header lines of a file's validators; none for an answer without them, and no
// Last-Modified for a version known by its tag alone.
Text ValidatorLines(const FileValidators& validators) {
  if (validators.etag.empty()) return Text();
  const Text modified = validators.lastModified.empty() ? Text() : "Last-Modified: " + validators.lastModified + "\r\n";
  return modified + "ETag: " + validators.etag + "\r\n";
}

Text Decimal(std::int64_t value) { return std::to_string(value); }

// Whether a byte of a location cannot stand in the header line as it is: it could end
// the line (controls), is not allowed in a URL as it stands (space, DEL, bytes of 80 or
// above), or is a backslash, which browsers read as "/".
bool MustEscapeInLocation(unsigned char byte) { return byte <= 0x20 || byte >= 0x7F || byte == '\\'; }

}  // namespace

ResponseTexts BuildResponseTexts() {
  ResponseTexts texts;
  // Busy is passing: clients that take 403 as final give up, 503 tells them when to come back.
  texts.BusyResponse = FixedResponse("HTTP/1.1 503 Service Unavailable\r\n", "Retry-After: 1\r\n", kBusyBody);
  texts.NotFoundResponse = FixedResponse("HTTP/1.1 404 Object Not Found\r\n", "", kNotFoundBody);
  texts.ServerErrorResponse = FixedResponse("HTTP/1.1 500 Error\r\n", "", kServerErrorBody);
  texts.ForbiddenResponse = FixedResponse("HTTP/1.1 403 Forbidden\r\n", "", kForbiddenBody);
  texts.MethodNotAllowedResponse =
      FixedResponse("HTTP/1.1 405 Method Not Allowed\r\n", "Allow: GET, HEAD\r\n", kMethodNotAllowedBody);
  texts.NotModifiedResponse = "HTTP/1.1 304 Not Modified\r\n" + kServerLine + kDateLine + kValidatorsWord +
                              "Cache-control: private\r\n" + kConnectionCloseLine + "\r\n";
  texts.OkResponseHeader = SuccessHeader("HTTP/1.1 200 OK\r\n", false);
  texts.PartialResponseHeader = SuccessHeader("HTTP/1.1 206 Partial Content\r\n", true);
  texts.PageResponseHeader = SuccessHeader("HTTP/1.1 200 OK\r\n", false, false);

  texts.RangeNotSatisfiableResponse =
      EmptyBodyResponse("HTTP/1.1 416 Range Not Satisfiable\r\n", "Content-Range: bytes " + kRangeWord + "\r\n");
  texts.MovedResponse = EmptyBodyResponse("HTTP/1.1 301 Moved Permanently\r\n", "Location: " + kLocationWord + "\r\n");
  return texts;
}

UtcTime CurrentUtcTime() {
  if (!testClockSet.load(std::memory_order_acquire)) return SystemUtcTime();
  std::function<UtcTime()> clock;
  {
    std::lock_guard<std::mutex> hold(clockLock);
    clock = testClock;
  }
  return clock ? clock() : SystemUtcTime();
}

void SetClockForTesting(std::function<UtcTime()> clock) {
  std::lock_guard<std::mutex> hold(clockLock);
  testClock = std::move(clock);
  testClockSet.store(static_cast<bool>(testClock), std::memory_order_release);
}

Text HttpDate(const UtcTime& time) { return FormatDatePart(time) + " " + FormatTimePart(time) + " GMT"; }

Text HttpDate() {
  if (testClockSet.load(std::memory_order_acquire)) return HttpDate(CurrentUtcTime());
  const std::int64_t second =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (second != tDateCache.second) {
    tDateCache.text = HttpDate(SystemUtcTime());
    tDateCache.second = second;
  }
  return tDateCache.text;
}

Bytes RenderFixedResponse(const Text& templateText) { return ReplaceAll(templateText, kTimeWord, HttpDate()); }

namespace {

// The 200 header this thread rendered last, with what it was rendered from: a busy
// server answers the same file many times within a second, and each answer would
// render the same header again.
struct RenderedOkHeader {
  Text Template;
  std::int64_t Length = -1;
  Text ContentType;
  Text Date;
  Text Validators;
  Bytes Header;
};
thread_local RenderedOkHeader tLastOkHeader;

}  // namespace

Bytes RenderOkHeader(const ResponseTexts& texts, std::int64_t length, const Text& contentType,
                     const FileValidators& validators) {
  const Text date = HttpDate();
  const Text validatorLines = ValidatorLines(validators);
  RenderedOkHeader& last = tLastOkHeader;
  if (last.Length == length && last.Date == date && last.ContentType == contentType &&
      last.Validators == validatorLines && last.Template == texts.OkResponseHeader) {
    return last.Header;
  }
  Text text = ReplaceAll(texts.OkResponseHeader, kLengthWord, Decimal(length));
  text = ReplaceAll(text, kTimeWord, date);
  text = ReplaceAll(text, kValidatorsWord, validatorLines);
  text = ReplaceAll(text, kTypeWord, contentType);
  last = {texts.OkResponseHeader, length, contentType, date, validatorLines, text};
  return text;
}

Bytes RenderPageHeader(const ResponseTexts& texts, std::int64_t length, const Text& contentType,
                       const FileValidators& validators) {
  Text text = ReplaceAll(texts.PageResponseHeader, kLengthWord, Decimal(length));
  text = ReplaceAll(text, kTimeWord, HttpDate());
  text = ReplaceAll(text, kValidatorsWord, ValidatorLines(validators));
  return ReplaceAll(text, kTypeWord, contentType);
}

Bytes RenderPartialHeader(const ResponseTexts& texts, std::int64_t first, std::int64_t last, std::int64_t total,
                          const Text& contentType, const FileValidators& validators) {
  Text text = ReplaceAll(texts.PartialResponseHeader, kLengthWord, Decimal(last - first + 1));
  text = ReplaceAll(text, kTimeWord, HttpDate());
  text = ReplaceAll(text, kRangeWord, Decimal(first) + "-" + Decimal(last) + "/" + Decimal(total));
  text = ReplaceAll(text, kValidatorsWord, ValidatorLines(validators));
  return ReplaceAll(text, kTypeWord, contentType);
}

Bytes RenderNotModified(const ResponseTexts& texts, const FileValidators& validators) {
  const Text text = ReplaceAll(texts.NotModifiedResponse, kTimeWord, HttpDate());
  return ReplaceAll(text, kValidatorsWord, ValidatorLines(validators));
}

Bytes RenderRangeNotSatisfiable(const ResponseTexts& texts, std::int64_t total) {
  Text text = ReplaceAll(texts.RangeNotSatisfiableResponse, kTimeWord, HttpDate());
  return ReplaceAll(text, kRangeWord, "*/" + Decimal(total));
}

Bytes RenderMoved(const ResponseTexts& texts, const Text& location) {
  Text text = ReplaceAll(texts.MovedResponse, kTimeWord, HttpDate());
  return ReplaceAll(text, kLocationWord, PercentEncoded(location, MustEscapeInLocation));
}

}  // namespace lumivo
