// The content type a file is served with, and the charset of text files.
#include <gtest/gtest.h>

#include "http/content_types.h"

namespace lumivo {
namespace {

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

TEST(ContentTypeTest, FollowsTheLastDotOfThePath) {
  const struct {
    const char* what;
    Text path;
    Text type;
  } cases[] = {
      {"a page", "/a.htm", "text/html"},
      {"the extension in any case", "/A.Html", "text/html"},
      {"a picture from a phone", "/IMG_0001.HEIC", "image/heic"},
      {"an app", "/a.apk", "application/vnd.android.package-archive"},
      // The server's own rows come before the system's table where the two differ:
      // browsers refuse module scripts under another type, and old pages name these.
      {"a module script", "/a.mjs", "text/javascript"},
      {"a script", "/a.js", "text/javascript"},
      {"an old picture", "/a.bmp", "image/x-xbitmap"},
      {"the old spelling of jpeg", "/a.jeg", "image/jpeg"},
      // Extensions only the system's table knows.
      {"a document", "/report.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"a program", "/a.exe", "application/x-msdos-program"},
      {"text a browser shows", "/README.md", "text/markdown"},
      {"the last dot decides", "/a.tar.gz", "application/gzip"},
      {"an unknown extension", "/a.unknown-extension", "application/octet-stream"},
      {"an unknown last extension after a known one", "/archive.txt.bin", "application/octet-stream"},
      {"a dot at the end", "/a.", "application/octet-stream"},
      {"no dot", "/README", "application/octet-stream"},
      {"a dot in a folder only", "/site.v2/README", "application/octet-stream"},
      {"a dot in a Windows folder only", "C:\\site.v2\\README", "application/octet-stream"},
      {"a GBK name", "/\xD6\xD0\xCE\xC4.TXT", "text/plain"},        // 中文.TXT
      {"a UTF-8 name", "/\xE4\xB8\xAD\xE6\x96\x87.css", "text/css"},  // 中文.css
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ContentTypeOf(c.path), c.type);
  }
}

}  // namespace
}  // namespace lumivo
