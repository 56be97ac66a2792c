// Reading the request: the method tests, the parsed request value, target decoding,
// the Range header and the content type of a path.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "http/request.h"

namespace lumivo {
namespace {

// One case: raw request bytes and what IsGetRequest, IsHeadRequest and MethodOf must say of them.
struct MethodCase {
  Text request;
  bool isGet;
  bool isHead;
  RequestMethod method;
};

// Methods match case-sensitively from byte 0, as the whole leading word. In these cases "GET"
// passes even with nothing after it, while HEAD needs a request line after it, so "HEAD" alone is
// Other. POST is Other too.
TEST(RequestMethodTest, ReadsOnlyTheLeadingBytes) {
  const MethodCase cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", true, false, RequestMethod::Get},
      {"GETX /a HTTP/1.1\r\n", false, false, RequestMethod::Other},  // the method is the whole word
      {"GET\r\n", true, false, RequestMethod::Get},
      {"GET", true, false, RequestMethod::Get},
      {"get / HTTP/1.1\r\n", false, false, RequestMethod::Other},
      {"GE", false, false, RequestMethod::Other},
      {"", false, false, RequestMethod::Other},
      {" GET / HTTP/1.1\r\n", false, false, RequestMethod::Other},
      {"HEAD / HTTP/1.1\r\n", false, true, RequestMethod::Head},
      {"HEAD", false, false, RequestMethod::Other},
      {"HEADX / HTTP/1.1\r\n", false, false, RequestMethod::Other},
      {"head / HTTP/1.1\r\n", false, false, RequestMethod::Other},
      {"POST / HTTP/1.1\r\n", false, false, RequestMethod::Other},
  };
  for (const MethodCase& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(IsGetRequest(c.request), c.isGet);
    EXPECT_EQ(IsHeadRequest(c.request), c.isHead);
    EXPECT_EQ(MethodOf(c.request), c.method);
  }
}

// Any method token passes, M-SEARCH and lowercase get included, when it is followed by a target, a
// capitalised HTTP/d.d version and an ended line. Leading blanks, punctuation such as '(' and TLS
// handshake bytes are refused.
TEST(RequestLineTest, TellsAnyMethodsRequestLineFromOtherBytes) {
  const struct {
    Text request;
    bool isLine;
  } cases[] = {
      {"POST /form HTTP/1.1\r\nHost: h\r\n\r\n", true},
      {"M-SEARCH * HTTP/1.1\r\n", true},
      {"PROPFIND /a%20b/ HTTP/1.0\r\n", true},
      {"get /page.htm HTTP/1.1\r\n", true},
      {"PUT /a HTTP/1.1", false},             // the line has not ended
      {"PUT /a\r\n", false},                 // no version
      {"PUT  HTTP/1.1\r\n", false},          // no target
      {"PUT /a HTTP/11\r\n", false},
      {"PUT /a http/1.1\r\n", false},
      {" PUT /a HTTP/1.1\r\n", false},
      {"P(T /a HTTP/1.1\r\n", false},
      {"\x16\x03\x01 /a HTTP/1.1\r\n", false},  // a TLS handshake is no method
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsRequestLine(c.request), c.isLine) << c.request;
  }
  // MayBeRequestStart asks whether the bytes so far could still grow into a request line. The
  // empty start, a partial method and a line awaiting its version pass; "GE" with an ended line,
  // TLS bytes and markup fail.
  for (const auto& [bytes, may] : {std::pair<Bytes, bool>{"", true}, {"OPT", true}, {"DELETE /x", true},
                                   {"\x16\x03", false}, {"GE\r\n", false}, {"<html>", false}}) {
    EXPECT_EQ(MayBeRequestStart(bytes), may) << bytes;
  }
}

// The result is the offset just past the blank line, with CRLF and bare LF mixed freely, or npos.
// Worked: "GET / HTTP/1.1\r\n" is 16 bytes, "A: b\n" brings 21 and "\r\n" 23, where "body" starts.
TEST(HeaderEndTest, FindsTheBlankLineWithOrWithoutCarriageReturns) {
  const struct {
    Bytes bytes;
    std::size_t end;
  } cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", 18},
      {"GET / HTTP/1.1\n\n", 16},
      {"GET / HTTP/1.1\r\nA: b\n\r\nbody", 23},
      {"GET / HTTP/1.1\nA: b\r\n\n", 22},
      {"GET / HTTP/1.1\r\nA: b\r\n", Bytes::npos},
      {"GET / HTTP/1.1\r\n\r", Bytes::npos},
      {"\n\n", 2},
      {"", Bytes::npos},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HeaderEnd(c.bytes), c.end) << c.bytes;
  }
  // Each bare "\n" becomes "\r\n"; existing pairs stay as they are.
  EXPECT_EQ(WithCrLf("GET / HTTP/1.1\nHost: h\r\n\n"), "GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(WithCrLf("\n"), "\r\n");
  EXPECT_EQ(WithCrLf("a\r\nb"), "a\r\nb");
}

// Names match whole and in any case, so X-If-None-Match is skipped. Values keep their leading
// blanks, and lines after the blank line or an unended last line are not read.
TEST(HeaderValuesTest, GathersEveryLineOfTheNameInOrder) {
  const Text request =
      "GET / HTTP/1.1\r\nIf-None-Match: \"a\"\r\nHost: h\r\nif-none-match:\"b\", \"c\"\r\nX-If-None-Match: x\r\n\r\n"
      "If-None-Match: \"after the header\"\r\n";
  EXPECT_EQ(ParseRequest(request).HeaderValues("if-none-match"), (std::vector<Text>{" \"a\"", "\"b\", \"c\""}));
  EXPECT_EQ(ParseRequest(request).HeaderValues("host"), std::vector<Text>{" h"});
  EXPECT_TRUE(ParseRequest(request).HeaderValues("if-range").empty());
  EXPECT_TRUE(ParseRequest("GET / HTTP/1.1\r\nIf-Range: x").HeaderValues("if-range").empty());  // its line has not ended
}

// Method None means no request line could be read; Other is a request line with another method.
// The target loses blanks and an absolute-form scheme and host, and a missing path becomes "/".
// The query splits off at a literal '?', and escapes stay undecoded here.
TEST(ParseRequestTest, ReadsTheRequestOnceIntoOneValue) {
  constexpr RequestMethod Get = RequestMethod::Get, Head = RequestMethod::Head, Other = RequestMethod::Other,
                          None = RequestMethod::None;
  const struct {
    Bytes received;
    RequestMethod method;
    bool hasTarget;
    Text target;
    Text query;
  } cases[] = {
      {"GET /a.txt HTTP/1.1\r\n\r\n", Get, true, "/a.txt", ""},
      {"HEAD /a.txt HTTP/1.1\r\n\r\n", Head, true, "/a.txt", ""},  // byte 5 is a space, trimmed away
      {"GETX /a.txt HTTP/1.1\r\n\r\n", Other, true, "/a.txt", ""},  // another method: 405
      {"GET  /a.txt  HTTP/1.1\r\n\r\n", Get, true, "/a.txt", ""},
      {"GET /a.txt?v=1&b HTTP/1.1\r\n\r\n", Get, true, "/a.txt", "?v=1&b"},
      {"GET /a%3F.txt HTTP/1.1\r\n\r\n", Get, true, "/a%3F.txt", ""},
      {"GET http://host:80/a.txt?x HTTP/1.1\r\n\r\n", Get, true, "/a.txt", "?x"},
      {"GET http://host HTTP/1.1\r\n\r\n", Get, true, "/", ""},
      {"GET /a.txt HTTP/1.1\n\n", Get, true, "/a.txt", ""},  // bare line ends
      {"GET /a\0b.txt HTTP/1.1\r\n\r\n", Get, false, "", ""},  // the zero byte ends the text
      {"GET /a.txt HTTP/1.1", Get, false, "", ""},                 // the line has not ended
      {"GET /a\r\n\r\n", Get, true, "", ""},                     // the last space is byte 4
      {"POST /form HTTP/1.1\r\n\r\n", Other, true, "/form", ""},
      {"POST /form", None, false, "", ""},
      {"\x16\x03\x01\x02\x00", None, false, "", ""},
      {"", None, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.received);
    const HttpRequest request = ParseRequest(c.received);
    // The zero-byte case is cut to "GET /a", whose line never ends, so it has no target.
    EXPECT_EQ(request.asReceived, c.received.substr(0, c.received.find('\0')));
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.hasTarget, c.hasTarget);
    EXPECT_EQ(request.target, c.target);
    EXPECT_EQ(request.query, c.query);
  }
}

// Names sent as raw UTF-8, unescaped, as curl and some browsers send them: read as
// GBK, an odd run of bytes above 7F would pair its last byte with the space after it.
TEST(ParseRequestTest, ReadsARawUtf8TargetWhole) {
  const struct {
    Text target;  // as sent
    Text read;    // the target read from it
  } cases[] = {
      {"/\xE4\xB8\xAD", "/\xE4\xB8\xAD"},                                              // 中
      {"/\xE4\xB8\xAD\xE6\x96\x87", "/\xE4\xB8\xAD\xE6\x96\x87"},                          // 中文
      {"/a\xE4\xB8\xAD", "/a\xE4\xB8\xAD"},                                            // a中
      {"/\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", "/\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97"},      // 中文字
      {"/\xE2\x82\xAC", "/\xE2\x82\xAC"},                                              // €
      {"/a\xE2\x82\xAC", "/a\xE2\x82\xAC"},                                            // a€
      {"/\xC3\xBC\xE4\xB8\xAD", "/\xC3\xBC\xE4\xB8\xAD"},                                  // ü中
      {"/\xE4\xB8\xAD?v=1", "/\xE4\xB8\xAD"},                                          // a query after it
      {" /\xE4\xB8\xAD  ", "/\xE4\xB8\xAD"},                                           // spaces around it
      {"/\xD6\xD0\xCE\xC4", "/\xD6\xD0\xCE\xC4"},                                        // 中文 in GBK, as before
      {"/\xD6\xD0\xA1\xA1", "/\xD6\xD0"},                                              // GBK keeps its full-width trim
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // Each target is sent inside a full GET request with a Host line.
    const HttpRequest request = ParseRequest("GET " + c.target + " HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(request.method, RequestMethod::Get);
    EXPECT_TRUE(request.hasTarget);
    EXPECT_EQ(request.target, c.read);
  }
}

// The line without a colon is dropped. Names and values are kept as written, blanks included, and
// reading stops at the blank line.
TEST(ParseRequestTest, KeepsTheHeaderLinesAsWritten) {
  const HttpRequest request = ParseRequest("GET / HTTP/1.1\nHost: h\nNo colon here\nRange:bytes=1-\n\nX: after\n");
  ASSERT_EQ(request.headers.size(), 2u);
  EXPECT_EQ(request.headers[0].name, "Host");
  EXPECT_EQ(request.headers[0].value, " h");
  EXPECT_EQ(request.headers[1].name, "Range");
  EXPECT_EQ(request.headers[1].value, "bytes=1-");
  EXPECT_EQ(request.HeaderValues("range"), std::vector<Text>{"bytes=1-"});
}

// Unread bytes may remain when the receive was cut short, the header is unended, or bytes follow
// the blank line. A Content-Length or Transfer-Encoding header, in any case, counts too, even
// behind a zero byte; X-Content-Length does not.
TEST(ParseRequestTest, TellsWhetherBytesMayBeLeftUnread) {
  const struct {
    Bytes received;
    bool cutShort;
    bool mayHaveUnreadBytes;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: h\r\n\r\n", false, false},
      {"GET / HTTP/1.1\nHost: h\n\n", false, false},
      {"GET / HTTP/1.1\r\nHost: h\r\n\r\n", true, true},                     // cut at the receive limit
      {"GET / HTTP/1.1\r\nHost: h\r\n", false, true},                          // the header has not ended
      {"GET / HTTP/1.1\r\n\r\nbody", false, true},                             // bytes after the header
      {"POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", false, true},           // a body is announced
      {"POST / HTTP/1.1\r\ntransfer-ENCODING: chunked\r\n\r\n", false, true},
      {"GET / HTTP/1.1\r\nX-Content-Length: 5\r\n\r\n", false, false},
      {"GET /\0 HTTP/1.1\r\nContent-Length: 5\r\n\r\n", false, true},          // also behind a zero byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseRequest(c.received, c.cutShort).mayHaveUnreadBytes, c.mayHaveUnreadBytes) << c.received;
  }
}

// One case: a raw target and the text UrlDecode must give for it.
struct DecodeCase {
  Text target;
  Text expected;
};

// "%2F" decodes to a real '/' and "%2e%2E" to "..", so decoded text can hold separators the raw
// target did not show. "%00" cuts the rest off, as in "/a.htm%00.gif".
TEST(UrlDecodeTest, DecodesEscapesAndCopiesMalformedOnes) {
  const DecodeCase cases[] = {
      {"/", "/index.htm"},
      {"//", "//"},
      {"", ""},
      {"/a%4ab", "/aJb"},
      {"/a%4Ab", "/aJb"},
      {"%41%42%43", "ABC"},
      {"/a%", "/a%"},
      {"/a%4", "/a%4"},
      {"%G", "%G"},
      {"%%", "%%"},
      {"/%4G.txt", "/%4G.txt"},
      {"/%G1.txt", "/%G1.txt"},
      {"/%%41", "/%%41"},
      {"/%4%41", "/%4%41"},
      {"/a+b.txt", "/a b.txt"},
      {"/a%2Bb", "/a+b"},
      {"%2B+%2b", "+ +"},
      {"/a.htm%00.gif", "/a.htm"},
      {"%00", ""},
      {"/x%2Fy%2fz", "/x/y/z"},
      {"/%e4%b8%ad%E6%96%87", "/\xE4\xB8\xAD\xE6\x96\x87"},  // 中文 in UTF-8
      {"/%ff%80", "/\xFF\x80"},
      {"/%2e%2E", "/.."},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.target);
    const Text decoded = UrlDecode(c.target);
    EXPECT_EQ(decoded, c.expected);
    if (c.target != "/") {
      EXPECT_LE(decoded.size(), c.target.size());
    }
  }
}

// "%+" and "+%" are malformed escapes copied as they stand, and every '+' is kept.
TEST(UrlDecodeTest, PlusCanStandForItself) {
  const DecodeCase cases[] = {
      {"/a+b.txt", "/a+b.txt"},
      {"/C++%20Primer.pdf", "/C++ Primer.pdf"},
      {"%2B+%2b", "+++"},
      {"/%+", "/%+"},
      {"+%", "+%"},
      {"/", "/index.htm"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(UrlDecode(c.target, PlusSign::Plus), c.expected);
  }
}

// Range numbers too large for 64 bits are read as this value instead of wrapping.
constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

// The expected ByteRange lists form, first, last and suffix in that order; omitted fields are 0.
struct RequestedRangeCase {
  const char* name;
  Text header;  // the header lines after the request line, without the blank line
  ByteRange expected;
};

// Only "bytes=" with a single range is read. Unit and header name may be in any case, blanks may
// surround each part, and only ASCII digits count: no sign, exponent or full-width digits. When
// several Range lines come, the last wins; anything else gives None, so the whole file is sent.
TEST(RequestedRangeTest, ReadsOneRangeOfBytesFromTheRangeHeader) {
  constexpr RangeForm None = RangeForm::None, From = RangeForm::From, Span = RangeForm::Span,
                      Suffix = RangeForm::Suffix;
  const RequestedRangeCase cases[] = {
      {"no range", "Host: h\r\n", {None}},
      {"open end", "Range: bytes=500-\r\n", {From, 500}},
      {"the first two bytes", "Range: bytes=0-1\r\n", {Span, 0, 1}},
      {"a segment", "Range: bytes=1000-1999\r\n", {Span, 1000, 1999}},
      {"one byte", "Range: bytes=7-7\r\n", {Span, 7, 7}},
      {"suffix", "Range: bytes=-500\r\n", {Suffix, 0, 0, 500}},
      {"suffix of 0", "Range: bytes=-0\r\n", {Suffix, 0, 0, 0}},
      {"any case", "rANGE: BYTES=5-9\r\n", {Span, 5, 9}},
      {"blanks around the parts", "Range:  bytes = 5 - 9 \t\r\n", {Span, 5, 9}},
      {"beyond 64 bits", "Range: bytes=99999999999999999999999-\r\n", {From, kLargest}},
      {"the last line counts", "Range: bytes=5-\r\nRange: bytes=7-8\r\n", {Span, 7, 8}},
      {"after other headers", "Host: h\r\nRange: bytes=5-\r\nAccept: */*\r\n", {From, 5}},
      // Ignored: the whole file goes out.
      {"another header's name", "X-Range: bytes=5-\r\n", {None}},
      {"a range inside another header", "Referer: /?Range: bytes=5-\r\n", {None}},
      {"several ranges", "Range: bytes=0-1,5-6\r\n", {None}},
      {"end before start", "Range: bytes=9-5\r\n", {None}},
      {"no numbers", "Range: bytes=-\r\n", {None}},
      {"letters", "Range: bytes=abc-\r\n", {None}},
      {"an exponent", "Range: bytes=1e3-\r\n", {None}},
      {"a sign", "Range: bytes=+5-\r\n", {None}},
      {"full-width digits", "Range: bytes=\xA3\xB5\xA3\xB0-\r\n", {None}},
      {"another unit", "Range: items=0-1\r\n", {None}},
      {"no unit", "Range: 0-1\r\n", {None}},
      {"no line end", "Range: bytes=5-", {None}},
  };
  for (const RequestedRangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A blank line is added only when the header lines end in CRLF, so the last case stays an
    // unended line.
    const Text request = "GET /v.mp4 HTTP/1.1\r\n" + c.header + (c.header.ends_with("\r\n") ? "\r\n" : "");
    const ByteRange range = RequestedRange(ParseRequest(request));
    EXPECT_EQ(range.form, c.expected.form);
    EXPECT_EQ(range.first, c.expected.first);
    EXPECT_EQ(range.last, c.expected.last);
    EXPECT_EQ(range.suffix, c.expected.suffix);
  }
}

// A Range line after the blank line is ignored, so the second request takes 5. Without a request
// line, the first line is taken for it and is not read as a header.
TEST(RequestedRangeTest, ReadsNoHeaderLinesAfterTheBlankLine) {
  EXPECT_EQ(RequestedRange(ParseRequest("GET / HTTP/1.1\r\n\r\nRange: bytes=5-\r\n")).form, RangeForm::None);
  EXPECT_EQ(RequestedRange(ParseRequest("GET / HTTP/1.1\r\nRange: bytes=5-\r\n\r\nRange: bytes=7-\r\n")).first, 5);
  EXPECT_EQ(RequestedRange(ParseRequest("Range: bytes=5-\r\n\r\n")).form, RangeForm::None);  // the request line is no header
}

// From needs first below length, and Span clips last to length-1. Suffix n gives the last min(n,
// length) bytes: 500 of 100000 gives 99500 to 99999. A suffix of 0 is unsatisfiable, and both
// empty-file cases answer Whole.
TEST(SelectRangeTest, CutsTheRangeToTheFile) {
  constexpr RangeAnswer Whole = RangeAnswer::Whole, Part = RangeAnswer::Part,
                        Unsatisfiable = RangeAnswer::Unsatisfiable;
  const struct {
    const char* name;
    ByteRange range;
    std::int64_t length;
    RangeSelection expected;
  } cases[] = {
      {"no range", {RangeForm::None}, 100000, {Whole}},
      {"from the start", {RangeForm::From, 0}, 100000, {Part, 0, 99999}},
      {"from the last byte", {RangeForm::From, 99999}, 100000, {Part, 99999, 99999}},
      {"from the length", {RangeForm::From, 100000}, 100000, {Unsatisfiable}},
      {"the first two bytes", {RangeForm::Span, 0, 1}, 100000, {Part, 0, 1}},
      {"a segment", {RangeForm::Span, 1000, 1999}, 100000, {Part, 1000, 1999}},
      {"an end past the file", {RangeForm::Span, 99000, 200000}, 100000, {Part, 99000, 99999}},
      {"an end at the largest number", {RangeForm::Span, 5, kLargest}, 100000, {Part, 5, 99999}},
      {"a span starting past the file", {RangeForm::Span, 100000, 100001}, 100000, {Unsatisfiable}},
      {"the last 500 bytes", {RangeForm::Suffix, 0, 0, 500}, 100000, {Part, 99500, 99999}},
      {"a suffix of the length", {RangeForm::Suffix, 0, 0, 100000}, 100000, {Part, 0, 99999}},
      {"a suffix longer than the file", {RangeForm::Suffix, 0, 0, kLargest}, 100000, {Part, 0, 99999}},
      {"a suffix of 0", {RangeForm::Suffix, 0, 0, 0}, 100000, {Unsatisfiable}},
      {"an empty file", {RangeForm::From, 0}, 0, {Whole}},
      {"a suffix of an empty file", {RangeForm::Suffix, 0, 0, 5}, 0, {Whole}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RangeSelection selection = SelectRange(c.range, c.length);
    EXPECT_EQ(selection.answer, c.expected.answer);
    // first and last are compared only for Part; for the other answers they mean nothing.
    if (c.expected.answer == Part) {
      EXPECT_EQ(selection.first, c.expected.first);
      EXPECT_EQ(selection.last, c.expected.last);
    }
  }
}

// Text types, JavaScript and JSON get the charset only when the head is well-formed UTF-8 with a
// non-ASCII character or a byte-order mark. ASCII, empty text, GBK, over-long forms and surrogates
// get none. A true cut forgives a character broken at the end of the head.
TEST(CharsetTest, AddsUtf8OnlyToTextThatIsUtf8) {
  const Text utf8 = "\xE4\xBD\xA0\xE5\xA5\xBD";  // 你好
  const Text gbk = "\xC4\xE3\xBA\xC3";             // 你好
  const struct {
    const char* name;
    Text type;
    Bytes head;
    bool cut;
    Text expected;
  } cases[] = {
      {"UTF-8 text", "text/plain", "hi " + utf8, false, "text/plain; charset=utf-8"},
      {"UTF-8 page", "text/html", "<p>" + utf8 + "</p>", false, "text/html; charset=utf-8"},
      {"a byte-order mark on ASCII", "text/css", "\xEF\xBB\xBFp{}", false, "text/css; charset=utf-8"},
      {"a byte-order mark alone", "text/csv", "\xEF\xBB\xBF", false, "text/csv; charset=utf-8"},
      {"UTF-8 script", "text/javascript", "'" + utf8 + "'", false, "text/javascript; charset=utf-8"},
      {"UTF-8 JSON", "application/json", "\"" + utf8 + "\"", false, "application/json; charset=utf-8"},
      {"cut inside a character", "text/plain", "ab" + utf8.substr(0, 4), true, "text/plain; charset=utf-8"},
      {"ending inside a character", "text/plain", "ab" + utf8.substr(0, 4), false, "text/plain"},
      {"GBK", "text/html", "<p>" + gbk + "</p>", false, "text/html"},
      {"GBK cut", "text/plain", gbk, true, "text/plain"},
      {"ASCII", "text/plain", "plain", false, "text/plain"},
      {"empty", "text/plain", "", false, "text/plain"},
      {"over-long form", "text/plain", "\xC0\xAE", false, "text/plain"},
      {"a surrogate", "text/plain", "\xED\xA0\x80", false, "text/plain"},
      {"not a text type", "image/png", "\xEF\xBB\xBF" + utf8, false, "image/png"},
      {"video", "video/mp4", utf8, false, "video/mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WithCharset(c.type, c.head, c.cut), c.expected);
  }
}

struct TypeCase {
  Text path;
  Text type;
};

// The type follows the text after the last dot, in any case. The server's rows are tried first,
// then the system's table, then application/octet-stream. So "/a.tar.gz" is gzip and
// "/archive.txt.bin" is octet-stream. A dot in a folder name leaves a separator in the extension,
// which matches nothing.
TEST(ContentTypeTest, FollowsTheLastDotOfThePath) {
  const TypeCase cases[] = {
      {"/a.gif", "image/gif"},
      {"/A.GIF", "image/gif"},
      {"/a.jpg", "image/jpeg"},
      {"/a.jeg", "image/jpeg"},
      {"/a.JPEG", "image/jpeg"},
      {"/a.bmp", "image/x-xbitmap"},
      {"/a.htm", "text/html"},
      {"/a.Html", "text/html"},
      {"/a.shtml", "text/html"},
      {"/a.js", "text/javascript"},
      {"/a.mjs", "text/javascript"},
      {"/a.vbs", "text/plain"},
      {"/a.txt", "text/plain"},
      {"/a.css", "text/css"},
      {"/a.json", "application/json"},
      {"/a.svg", "image/svg+xml"},
      {"/a.png", "image/png"},
      {"/a.ico", "image/x-icon"},
      {"/a.webp", "image/webp"},
      {"/a.wasm", "application/wasm"},
      {"/a.mp4", "video/mp4"},
      {"/a.webm", "video/webm"},
      {"/a.mp3", "audio/mpeg"},
      {"/a.ogg", "audio/ogg"},
      {"/a.wav", "audio/wav"},
      {"/a.pdf", "application/pdf"},
      {"/a.woff", "font/woff"},
      {"/a.WOFF2", "font/woff2"},
      {"/a.xml", "application/xml"},
      {"/a.MOV", "video/quicktime"},
      {"/a.m4v", "video/x-m4v"},
      {"/a.mkv", "video/x-matroska"},
      {"/a.m4a", "audio/mp4"},
      {"/a.flac", "audio/flac"},
      {"/a.aac", "audio/aac"},
      {"/IMG_0001.HEIC", "image/heic"},
      {"/a.heif", "image/heif"},
      {"/a.avif", "image/avif"},
      {"/a.apk", "application/vnd.android.package-archive"},
      {"/a.zip", "application/zip"},
      {"/a.7z", "application/x-7z-compressed"},
      {"/a.epub", "application/epub+zip"},
      {"/a.ttf", "font/ttf"},
      {"/a.otf", "font/otf"},
      {"/a.csv", "text/csv"},
      {"/VID_0001.3gp", "video/3gpp"},
      {"/clip.3g2", "video/3gpp2"},
      {"/a.exe", "application/x-msdos-program"},
      {"/a.tar.gz", "application/gzip"},
      {"/archive.txt.bin", "application/octet-stream"},
      {"/a.unknown-extension", "application/octet-stream"},
      // From the system's table, after the server's own rows.
      {"/report.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"/sheet.XLSX", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"/clip.avi", "video/x-msvideo"},
      {"/scan.tif", "image/tiff"},
      {"/a.rar", "application/vnd.rar"},
      {"/meeting.ics", "text/calendar"},
      {"/live.m3u8", "application/vnd.apple.mpegurl"},
      {"/live0001.ts", "video/mp2t"},
      {"/captions.vtt", "text/vtt"},
      // Text a browser shows rather than downloads.
      {"/README.md", "text/markdown"},
      {"/server.log", "text/plain"},
      {"/main.c", "text/x-csrc"},
      {"/main.py", "text/x-python"},
      {"/build.sh", "text/x-sh"},
      {"/film.srt", "text/plain"},
      {"/config.yaml", "text/plain"},
      {"/a.", "application/octet-stream"},
      {"/README", "application/octet-stream"},
      {"/site.v2/README", "application/octet-stream"},    // the dot in a folder leaves a "/" in the extension
      {"C:\\site.v2\\README", "application/octet-stream"},
      {"/\xD6\xD0\xCE\xC4.TXT", "text/plain"},             // 中文.TXT in GBK
      {"/\xE4\xB8\xAD\xE6\x96\x87.css", "text/css"},       // 中文.css in UTF-8
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ContentTypeOf(c.path), c.type);
  }
}

}  // namespace
}  // namespace lumivo
