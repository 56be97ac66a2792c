// Reading the request: the method tests, how far received bytes make a request, and
// the parsed request value.
#include <gtest/gtest.h>

#include "http/request.h"

namespace lumivo {
namespace {

struct MethodCase {
  Text request;
  bool isGet;
  bool isHead;
  RequestMethod method;
};

// Every row is checked against all three readers at once. The method counts only as the exact
// uppercase word at byte 0, followed by a space or a line end. A leading space, lowercase, or a
// longer word gives Other. A bare "GET" with nothing after it still counts as Get, while a bare
// "HEAD" or "PUT" gives Other, so the rule for a word with nothing after it differs by method.
// IsGetRequest and IsHeadRequest are true only for their own method, never for the upload methods.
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
      {"POST / HTTP/1.1\r\n", false, false, RequestMethod::Post},
      {"PUT /a HTTP/1.1\r\n", false, false, RequestMethod::Put},
      {"PATCH /a HTTP/1.1\r\n", false, false, RequestMethod::Patch},
      {"OPTIONS * HTTP/1.1\r\n", false, false, RequestMethod::Options},
      {"DELETE /a HTTP/1.1\r\n", false, false, RequestMethod::Delete},
      {"POSTX / HTTP/1.1\r\n", false, false, RequestMethod::Other},
      {"put / HTTP/1.1\r\n", false, false, RequestMethod::Other},
      {"PUT", false, false, RequestMethod::Other},
  };
  for (const MethodCase& c : cases) {
    // SCOPED_TRACE adds the request text to each failure, so a failing row can be told apart from
    // the others in the table.
    SCOPED_TRACE(c.request);
    EXPECT_EQ(IsGetRequest(c.request), c.isGet);
    EXPECT_EQ(IsHeadRequest(c.request), c.isHead);
    EXPECT_EQ(MethodOf(c.request), c.method);
  }
}

// IsRequestLine accepts any method token, including a hyphen or lowercase, unlike MethodOf. The
// line also needs a target, an uppercase "HTTP/" version with a dot, and a line end. A parenthesis
// in the method, a leading space or an empty input is refused.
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
  // MayBeRequestStart judges a prefix that may still grow. Empty input and part of a method word
  // pass, and so does "DELETE /x". Bytes that cannot start a method word are refused, and so is a
  // line end right after the method.
  for (const auto& [bytes, may] : {std::pair<Bytes, bool>{"", true}, {"OPT", true}, {"DELETE /x", true},
                                   {"\x16\x03", false}, {"GE\r\n", false}, {"<html>", false}}) {
    EXPECT_EQ(MayBeRequestStart(bytes), may) << bytes;
  }
}

// HeaderEnd returns the offset just past the blank line, with "\r\n" and bare "\n" mixed freely.
// Example: in "GET / HTTP/1.1\r\nA: b\n\r\nbody" the request line runs to 16, "A: b\n" to 21 and
// the blank "\r\n" to 23, where the body starts. A trailing lone "\r" is not yet a line end, so
// the result is npos.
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
  // WithCrLf puts a "\r" before each bare "\n" and leaves existing "\r\n" pairs unchanged, so it
  // never doubles a carriage return.
  EXPECT_EQ(WithCrLf("GET / HTTP/1.1\nHost: h\r\n\n"), "GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(WithCrLf("\n"), "\r\n");
  EXPECT_EQ(WithCrLf("a\r\nb"), "a\r\nb");
}

TEST(HeaderValuesTest, GathersEveryLineOfTheNameInOrder) {
  const Text request =
      "GET / HTTP/1.1\r\nIf-None-Match: \"a\"\r\nHost: h\r\nif-none-match:\"b\", \"c\"\r\nX-If-None-Match: x\r\n\r\n"
      "If-None-Match: \"after the header\"\r\n";
  // Names match without regard to case but in full, so "X-If-None-Match" is skipped. Each value is
  // kept as written after the colon, leading space included, and lines after the blank line are
  // ignored.
  EXPECT_EQ(ParseRequest(request).HeaderValues("if-none-match"), (std::vector<Text>{" \"a\"", "\"b\", \"c\""}));
  EXPECT_EQ(ParseRequest(request).HeaderValues("host"), std::vector<Text>{" h"});
  EXPECT_TRUE(ParseRequest(request).HeaderValues("if-range").empty());
  EXPECT_TRUE(ParseRequest("GET / HTTP/1.1\r\nIf-Range: x").HeaderValues("if-range").empty());  // its line has not ended
}

TEST(ParseRequestTest, ReadsTheRequestOnceIntoOneValue) {
  // The short names keep the table rows readable. None means not even a method could be read,
  // while Other is a complete method word the server does not know.
  constexpr RequestMethod Get = RequestMethod::Get, Head = RequestMethod::Head, Other = RequestMethod::Other,
                          None = RequestMethod::None, Post = RequestMethod::Post, Put = RequestMethod::Put;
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
      {"POST /form HTTP/1.1\r\n\r\n", Post, true, "/form", ""},
      // The upload methods' targets start past the method, whatever its length.
      {"PUT /a%20b.txt HTTP/1.1\r\n\r\n", Put, true, "/a%20b.txt", ""},
      {"DELETE /f?upload=x1 HTTP/1.1\r\n\r\n", RequestMethod::Delete, true, "/f", "?upload=x1"},
      {"OPTIONS /dir/ HTTP/1.1\r\n\r\n", RequestMethod::Options, true, "/dir/", ""},
      {"PATCH http://host/up/?upload=7 HTTP/1.1\r\n\r\n", RequestMethod::Patch, true, "/up/", "?upload=7"},
      {"POST /form", None, false, "", ""},
      {"\x16\x03\x01\x02\x00", None, false, "", ""},
      {"", None, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.received);
    const HttpRequest request = ParseRequest(c.received);
    // asReceived stops at the first zero byte. Without one, find returns npos and substr keeps the
    // whole input.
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
  // UTF-8 targets must come back byte for byte, whatever their length. The two-byte-encoded rows
  // must still read as before, including the last row, whose final two bytes are trimmed from the
  // end.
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
    // The full request line, Host header and blank line make sure hasTarget depends only on the
    // target bytes.
    const HttpRequest request = ParseRequest("GET " + c.target + " HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(request.method, RequestMethod::Get);
    EXPECT_TRUE(request.hasTarget);
    EXPECT_EQ(request.target, c.read);
  }
}

TEST(ParseRequestTest, KeepsTheHeaderLinesAsWritten) {
  // Bare "\n" line ends are accepted. Names keep their case, and a line without a colon is
  // dropped. "X: after" comes after the blank line, so only two headers remain.
  const HttpRequest request = ParseRequest("GET / HTTP/1.1\nHost: h\nNo colon here\nRange:bytes=1-\n\nX: after\n");
  ASSERT_EQ(request.headers.size(), 2u);
  EXPECT_EQ(request.headers[0].name, "Host");
  EXPECT_EQ(request.headers[0].value, " h");
  EXPECT_EQ(request.headers[1].name, "Range");
  EXPECT_EQ(request.headers[1].value, "bytes=1-");
  EXPECT_EQ(request.HeaderValues("range"), std::vector<Text>{"bytes=1-"});
}

// mayHaveUnreadBytes is true in four cases: the read was cut at the receive limit, the header has
// not ended, bytes follow the blank line, or Content-Length or Transfer-Encoding is present. Those
// two names match without regard to case but only in full, and even "Content-Length: 0" counts.
// The last row shows the header check still sees lines past a zero byte that ends asReceived.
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

}  // namespace
}  // namespace lumivo
