// Reading the request text: the method tests, target decoding, the Range start and
// the content type of a path.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "http/request.h"

namespace lumivo {
namespace {

struct MethodCase {
  Text request;
  bool isGet;
  bool isHead;
  RequestMethod method;
};

TEST(RequestMethodTest, ReadsOnlyTheLeadingBytes) {
  const MethodCase cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", true, false, RequestMethod::Get},
      {"GETX /a HTTP/1.1\r\n", true, false, RequestMethod::Get},  // byte 4 is not looked at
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

struct DecodeCase {
  Text target;
  Text expected;
};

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

struct RangeCase {
  const char* name;
  Text request;
  bool present;
  std::int64_t start;
};

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

TEST(RangeStartTest, ReadsTheStartOfTheLastRangeLine) {
  const Text head = "GET /v.mp4 HTTP/1.1\r\nHost: h\r\n";
  const RangeCase cases[] = {
      {"no range", head + "\r\n", false, 0},
      {"open end", head + "Range: bytes=500-\r\n\r\n", true, 500},
      {"any case, closed end", head + "range: BYTES=500-999\r\n\r\n", true, 500},
      {"suffix form", head + "Range: bytes=-500\r\n\r\n", true, 0},
      {"spaces", head + "Range: bytes= 500 - \r\n\r\n", true, 500},
      {"zero", head + "Range: bytes=0-\r\n\r\n", true, 0},
      {"letters", head + "Range: bytes=abc-\r\n\r\n", true, 0},
      {"exponent", head + "Range: bytes=1e3-\r\n\r\n", true, 1000},
      {"fraction", head + "Range: bytes=12.9-\r\n\r\n", true, 12},
      {"full-width digits", head + "Range: bytes=\xA3\xB5\xA3\xB0-\r\n\r\n", true, 50},
      {"above 32 bits", head + "Range: bytes=4294967796-\r\n\r\n", true, 4294967796LL},
      {"above 64 bits", head + "Range: bytes=99999999999999999999999-\r\n\r\n", true, kLargest},
      {"huge exponent", head + "Range: bytes=1e400-\r\n\r\n", true, kLargest},
      {"two lines, last wins", head + "Range: bytes=5-\r\nRange: bytes=7-\r\n\r\n", true, 7},
      {"last text without CR LF", head + "Range: bytes=5-", false, 0},
      {"not tied to line start", head + "X-Range: bytes=5-\r\n\r\n", true, 5},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RangeStartResult range = RangeStart(c.request);
    EXPECT_EQ(range.present, c.present);
    if (c.present) {
      EXPECT_EQ(range.start, c.start);
    }
  }
}

struct TypeCase {
  Text path;
  Text type;
};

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
      {"/a.exe", "application/octet-stream"},
      {"/a.tar.gz", "application/octet-stream"},
      {"/archive.txt.bin", "application/octet-stream"},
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
