// Mapping a request's target to a file under the web root: the request line, the query,
// decoding, separators, default documents, folder redirects and non-ASCII names.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/file_sys.h"
#include "http/resolve_target.h"
#include "support/temp_tree_fixture.h"

namespace lumivo {
namespace {

#ifdef _WIN32
// Chooses which expectation a row uses, since "\" separates names only on Windows.
constexpr bool kBackslashSeparates = true;
#else
constexpr bool kBackslashSeparates = false;
#endif

// Everything the file at path holds, or "<unopenable>".
std::string ContentOf(const LocalPath& path) {
  ReadOnlyFile file;
  if (!file.Open(path)) return "<unopenable>";
  std::string content;
  while (!file.AtEnd()) {
    Bytes chunk = file.Read(4096);
    if (chunk.empty()) break;
    content += chunk;
  }
  return content;
}

// Each file holds its own name, so that reading it shows which file a target reached.
class ResolveTargetTest : public ::testing::Test {
 protected:
  // Each file's content is its path under site/, so ContentOf tells which file was reached.
  // "empty" and "my dir" are folders with no index, and "a/b" makes "a" a folder too. root_ points
  // at site, so every target resolves inside it.
  void SetUp() override {
    for (const char* name : {"index.htm", "a.txt", "a b.txt", "a.htm", "app.js", "sub/index.html", "sub/inner.txt",
                             "a/b", "\xE4\xB8\xAD\xE6\x96\x87.txt" /* 中文.txt */}) {
      tree_.Write(std::string("site/") + name, name);
    }
    tree_.MakeFolder("site/empty");
    tree_.MakeFolder("site/my dir");
    root_ = tree_.RootOf("site");
  }

  TempTree tree_;
  Text root_;
};

struct ResolveCase {
  Text request;
  TargetKind kind;
  // For Folder rows, expected is compared with folderTarget. contentType is checked only for File
  // rows.
  std::string expected;  // File: the content (= relative name) of the file; Redirect: the location
  Text contentType = "";
};

TEST_F(ResolveTargetTest, MapsTargetsToFilesFoldersAndRedirects) {
  // Appending the version and Host line lets each row vary only the method and target.
  const Text v = " HTTP/1.1\r\nHost: h\r\n\r\n";
  // ResolveTarget ignores the method, so "GETX" still reaches a file. "+" reaches "a b.txt"
  // because no plus-named file exists. "%00" ends the decoded name, and "%2F" acts as a separator.
  // "?" starts the query, which never enters the name, but "%3F" is part of the name.
  const ResolveCase cases[] = {
      {"GET /a.txt" + v, TargetKind::File, "a.txt", "text/plain"},
      {"GET /" + v, TargetKind::File, "index.htm", "text/html"},
      {"GET /sub/" + v, TargetKind::File, "sub/index.html", "text/html"},
      {"GET /sub/inner.txt" + v, TargetKind::File, "sub/inner.txt", "text/plain"},
      {"GETX /a.txt" + v, TargetKind::File, "a.txt", "text/plain"},
      {"HEAD /a.txt" + v, TargetKind::File, "a.txt", "text/plain"},
      {"GET    /a.txt   " + v, TargetKind::File, "a.txt", "text/plain"},
      {"GET /a+b.txt" + v, TargetKind::File, "a b.txt", "text/plain"},
      {"GET /a%20b.txt" + v, TargetKind::File, "a b.txt", "text/plain"},
      {"GET /a.htm%00.gif" + v, TargetKind::File, "a.htm", "text/html"},
      {"GET /sub%2Finner.txt" + v, TargetKind::File, "sub/inner.txt", "text/plain"},
      {"GET /app.js?v=3" + v, TargetKind::File, "app.js", "text/javascript"},
      {"GET /a.txt?x=/../../secret" + v, TargetKind::File, "a.txt", "text/plain"},
      {"GET //a///b" + v, TargetKind::File, "a/b", "application/octet-stream"},
      {"GET /%E4%B8%AD%E6%96%87.txt" + v, TargetKind::File, "\xE4\xB8\xAD\xE6\x96\x87.txt", "text/plain"},
      {"GET /sub" + v, TargetKind::Redirect, "/sub/"},
      {"GET /sub?x=1" + v, TargetKind::Redirect, "/sub/?x=1"},
      {"GET /sub?a=\x01\tb" + v, TargetKind::Redirect, "/sub/?a=\x01\tb"},  // escaped in the answer
      {"GET /sub?x\ry" + v, TargetKind::Redirect, "/sub/?x\ry"},
      {"GET //sub" + v, TargetKind::Redirect, "/sub/"},  // never "//host/"
      {"GET /my dir" + v, TargetKind::Redirect, "/my dir/"},
      {"GET /my%20dir" + v, TargetKind::Redirect, "/my%20dir/"},
      {"GET /empty" + v, TargetKind::Redirect, "/empty/"},
      {"GET /empty/" + v, TargetKind::Folder, "/empty/"},
      {"GET /my%20dir/?x=1" + v, TargetKind::Folder, "/my dir/"},
      {"GET /missing.txt" + v, TargetKind::NotFound, ""},
      {"GET /a.txt/" + v, TargetKind::NotFound, ""},
      {"GET /a.txt%3Fv=3" + v, TargetKind::NotFound, ""},  // an escaped "?" is part of the name
      {"GET /a.txt\r\n\r\n", TargetKind::NotFound, ""},    // no version: the target is empty
      {"GET /a.txt HTTP/1.1", TargetKind::NotFound, ""},   // no CR LF
      {"GET a.txt" + v, TargetKind::NotFound, ""},
      {"", TargetKind::NotFound, ""},
      {"GET /sub\\inner.txt" + v, kBackslashSeparates ? TargetKind::File : TargetKind::NotFound,
       kBackslashSeparates ? "sub/inner.txt" : "", "text/plain"},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.request);
    const ResolvedTarget result = ResolveTarget(ParseRequest(c.request), root_);
    // ASSERT stops the row on a wrong kind, since path, location or folderTarget would then mean
    // nothing. The root check shows the file was found under root_.
    ASSERT_EQ(result.kind, c.kind);
    if (c.kind == TargetKind::File) {
      EXPECT_EQ(ContentOf(result.path), c.expected);
      EXPECT_EQ(result.contentType, c.contentType);
      EXPECT_EQ(result.path.root, root_);
    } else if (c.kind == TargetKind::Redirect) {
      EXPECT_EQ(result.location, c.expected);
    } else if (c.kind == TargetKind::Folder) {
      EXPECT_EQ(result.folderTarget, c.expected);
      EXPECT_EQ(LookUp(result.path), EntryKind::Folder);
    }
  }
}

TEST_F(ResolveTargetTest, UsesTheUtf8NameAsTheSystemStoresIt) {
  // The escaped UTF-8 name is decoded to raw bytes and stored behind one platform separator. The
  // encoding tag records how the name is stored: Utf8 on Windows and Bytes elsewhere.
  const ResolvedTarget result = ResolveTarget(ParseRequest("GET /%E4%B8%AD%E6%96%87.txt HTTP/1.1\r\n\r\n"), root_);
  ASSERT_EQ(result.kind, TargetKind::File);
  EXPECT_EQ(result.path.rest, Text(1, kPathSeparator) + "\xE4\xB8\xAD\xE6\x96\x87.txt");
#ifdef _WIN32
  EXPECT_EQ(result.path.encoding, NameEncoding::Utf8);
#else
  EXPECT_EQ(result.path.encoding, NameEncoding::Bytes);
#endif
}

struct DefaultDocumentCase {
  const char* name;
  std::string folder;
  // nullopt means no default page exists, so the folder itself is expected.
  std::optional<std::string> served;  // content of the page served for "/", or none
};

// index.htm wins over index.html. A folder named index.htm is passed over for index.html, and with
// neither page the result is Folder. Each case is resolved twice: once as the root "/", and once
// as a sub-folder with its trailing "/" from the tree's root.
TEST(DefaultDocumentTest, ServesIndexHtmThenIndexHtml) {
  TempTree tree;
  tree.Write("both/index.htm", "htm");
  tree.Write("both/index.html", "html");
  tree.Write("htmlonly/index.html", "html");
  tree.Write("none/a.txt", "a");
  tree.MakeFolder("folderhtm/index.htm");  // a folder by that name is no page
  tree.Write("folderhtm/index.html", "html");
  const DefaultDocumentCase cases[] = {
      {"both pages", "both", "htm"},
      {"only index.html", "htmlonly", "html"},
      {"neither", "none", std::nullopt},
      {"index.htm is a folder", "folderhtm", "html"},
  };
  for (const DefaultDocumentCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Text root = tree.RootOf(c.folder);
    const ResolvedTarget top = ResolveTarget(ParseRequest("GET / HTTP/1.1\r\n\r\n"), root);
    // The same pages serve a sub-folder named with its trailing "/".
    const ResolvedTarget nested = ResolveTarget(ParseRequest("GET /" + c.folder + "/ HTTP/1.1\r\n\r\n"), tree.Root());
    for (const ResolvedTarget* result : {&top, &nested}) {
      if (c.served) {
        ASSERT_EQ(result->kind, TargetKind::File);
        EXPECT_EQ(ContentOf(result->path), *c.served);
        EXPECT_EQ(result->contentType, "text/html");
      } else {
        // The folder itself, which only a listing answers.
        EXPECT_EQ(result->kind, TargetKind::Folder);
      }
    }
  }
}

// The characters Windows' pattern lookup expands name nothing, plain or escaped, on every
// system, so that no answer depends on a name the client did not ask for.
TEST(WildcardTest, PatternCharactersNameNothing) {
  TempTree tree;
  tree.Write("private-salaries-2026.xlsx", "secret");
  tree.Write("sub/index.htm", "sub");
#ifndef _WIN32
  // Names Windows cannot hold: refused here too, so that both systems answer alike.
  tree.Write("a*b.txt", "star");
  tree.Write("q?.txt", "question");
  tree.Write("say\"hi\".txt", "quotes");
#endif
  const Text patterns[] = {
      "/p*", "/p*.xlsx", "/*", "/*.*", "/private-salaries-2026.xls?", "/private-salaries-2026.xlsx*",
      "/p%2A", "/private-salaries-2026.xls%3F", "/p<", "/p%3C", "/private-salaries-2026<", "/private-salaries-2026.xls>",
      "/private-salaries-2026.xls%3E", "/private-salaries-2026\"xlsx", "/private-salaries-2026%22xlsx", "/su*",
      "/su*/", "/s%3Fb/", "/sub/*", "/sub/index.ht?", "/s<b/index.htm", "/a*b.txt", "/a%2Ab.txt", "/q%3F.txt",
      "/say%22hi%22.txt",
  };
  for (const Text& target : patterns) {
    SCOPED_TRACE(target);
    EXPECT_EQ(ResolveTarget(ParseRequest("GET " + target + " HTTP/1.1\r\n\r\n"), tree.Root()).kind, TargetKind::NotFound);
  }
  // A "?" in the target itself starts the query: the name before it counts.
  EXPECT_EQ(ResolveTarget(ParseRequest("GET /private-salaries-2026.xlsx?x* HTTP/1.1\r\n\r\n"), tree.Root()).kind, TargetKind::File);
  // A plain folder target still redirects, so the refusal is specific to pattern characters.
  EXPECT_EQ(ResolveTarget(ParseRequest("GET /sub HTTP/1.1\r\n\r\n"), tree.Root()).kind, TargetKind::Redirect);
}

// Each file holds its own name, so that the answer shows which one a "+" reached.
TEST(PlusSignTest, TheNameWithPlusComesFirstAndSpacesServeOldLinks) {
  struct PlusCase {
    const char* what;
    std::vector<std::string> files;
    Text target;
    TargetKind kind;
    std::string expected;  // File: the content; Redirect: the location; Folder: the decoded target
  };
  // A literal "+" name wins over the spaced one, and the spaced name is tried only when the plus
  // name is missing. When that happens every "+" becomes a space, so "C++%20" reaches three
  // spaces. "%2B" is always a plus. A plus-named folder that exists is answered as a Folder even
  // without an index. Redirect locations keep the target as sent.
  const PlusCase cases[] = {
      {"plus only", {"a+b.txt"}, "/a+b.txt", TargetKind::File, "a+b.txt"},
      {"space only", {"a b.txt"}, "/a+b.txt", TargetKind::File, "a b.txt"},
      {"both", {"a+b.txt", "a b.txt"}, "/a+b.txt", TargetKind::File, "a+b.txt"},
      {"both, space asked", {"a+b.txt", "a b.txt"}, "/a%20b.txt", TargetKind::File, "a b.txt"},
      {"escaped plus", {"a+b.txt", "a b.txt"}, "/a%2Bb.txt", TargetKind::File, "a+b.txt"},
      {"escaped plus, space only", {"a b.txt"}, "/a%2Bb.txt", TargetKind::NotFound, ""},
      {"neither", {"ab.txt"}, "/a+b.txt", TargetKind::NotFound, ""},
      {"two pluses", {"c++.txt"}, "/c++.txt", TargetKind::File, "c++.txt"},
      {"plus and an escape", {"C++ Primer.pdf"}, "/C++%20Primer.pdf", TargetKind::File, "C++ Primer.pdf"},
      {"old link to a spaced name", {"C   Primer.pdf"}, "/C++%20Primer.pdf", TargetKind::File, "C   Primer.pdf"},
      {"folder with plus", {"a+b/index.htm"}, "/a+b/", TargetKind::File, "a+b/index.htm"},
      {"folder with plus, no slash", {"a+b/index.htm"}, "/a+b", TargetKind::Redirect, "/a+b/"},
      {"spaced folder by plus", {"a b/index.htm"}, "/a+b/", TargetKind::File, "a b/index.htm"},
      // The folder with "+" exists: its missing index is no reason to serve another folder's.
      {"plus folder without index", {"a+b/x.txt", "a b/index.htm"}, "/a+b/", TargetKind::Folder, "/a+b/"},
      {"Chinese folder", {"C++ \xE7\xAC\x94\xE8\xAE\xB0/index.htm"}, "/C++%20%E7%AC%94%E8%AE%B0",
       TargetKind::Redirect, "/C++%20%E7%AC%94%E8%AE%B0/"},
      {"in the Chinese folder", {"C++ \xE7\xAC\x94\xE8\xAE\xB0/index.htm"}, "/C++%20%E7%AC%94%E8%AE%B0/",
       TargetKind::File, "C++ \xE7\xAC\x94\xE8\xAE\xB0/index.htm"},
  };
  for (const PlusCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh tree per row keeps one row's files from satisfying another's target.
    TempTree tree;
    for (const std::string& file : c.files) tree.Write(file, file);
    const ResolvedTarget result = ResolveTarget(ParseRequest("GET " + c.target + " HTTP/1.1\r\n\r\n"), tree.Root());
    ASSERT_EQ(result.kind, c.kind);
    if (c.kind == TargetKind::File) {
      EXPECT_EQ(ContentOf(result.path), c.expected);
    } else if (c.kind == TargetKind::Redirect) {
      EXPECT_EQ(result.location, c.expected);
    } else if (c.kind == TargetKind::Folder) {
      EXPECT_EQ(result.folderTarget, c.expected);
      EXPECT_EQ(LookUp(result.path), EntryKind::Folder);
    }
  }
}

struct LocalPathCase {
  Text decoded;
  std::optional<Text> linuxRest;    // "/" separators
  // nullopt means LocalPathFor refuses the name on that system. namesFolder is set when the
  // decoded target ends in a separator.
  std::optional<Text> windowsRest;  // "\" separators
  bool namesFolder = false;
};

// LocalPathFor needs a leading separator, collapses runs of separators, and refuses "." and ".."
// segments. On Linux "\" is a name byte, so "a\..\b" passes. Windows rows also refuse trailing
// dots or spaces, colons, and the CON and NUL device names.
TEST(LocalPathForTest, CollapsesSeparatorsAndRefusesEscapes) {
  // The rows show this pair is kept as one character on Windows. Its 0x5C byte neither merges with
  // the backslashes after it nor makes the target name a folder.
  const Text gbkTrail5C = "\x81\x5C";  // a GBK character whose second byte is a backslash
  const LocalPathCase cases[] = {
      {"/a/b", "/a/b", "\\a\\b"},
      {"//a///b//", "/a/b/", "\\a\\b\\", true},
      {"/", "/", "\\", true},
      {"/a\\b", "/a\\b", "\\a\\b"},
      {"/a\\\\/b", "/a\\\\/b", "\\a\\b"},
      {"/" + gbkTrail5C + "/x", "/" + gbkTrail5C + "/x", "\\" + gbkTrail5C + "\\x"},
      {"/" + gbkTrail5C + "\\\\/x", "/" + gbkTrail5C + "\\\\/x", "\\" + gbkTrail5C + "\\x"},
      {"/" + gbkTrail5C, "/" + gbkTrail5C, "\\" + gbkTrail5C},  // not a folder target
      {"/\xC0\xAE\xC0\xAE/x", "/\xC0\xAE\xC0\xAE/x", "\\\xC0\xAE\xC0\xAE\\x"},
      {"/a.b/c d", "/a.b/c d", "\\a.b\\c d"},
      {"", std::nullopt, std::nullopt},
      {"a", std::nullopt, std::nullopt},
      {"\\a", std::nullopt, std::nullopt},
      {"/..", std::nullopt, std::nullopt},
      {"/a/../b", std::nullopt, std::nullopt},
      {"/./a", std::nullopt, std::nullopt},
      {"/a/.", std::nullopt, std::nullopt},
      {"/a\\..\\b", "/a\\..\\b", std::nullopt},
      {"/...", "/...", std::nullopt},
      {"/a.", "/a.", std::nullopt},
      {"/a ", "/a ", std::nullopt},
      {"/c:/x", "/c:/x", std::nullopt},
      {"/a.txt::$DATA", "/a.txt::$DATA", std::nullopt},
      {"/CON", "/CON", std::nullopt},
      {"/x/nul.txt", "/x/nul.txt", std::nullopt},
  };
  for (const LocalPathCase& c : cases) {
    SCOPED_TRACE(c.decoded);
    // "R" passes through as the root unchanged, so only rest and namesFolder vary by row.
    const std::optional<TargetPath> result = LocalPathFor("R", c.decoded);
    const std::optional<Text>& expected = kBackslashSeparates ? c.windowsRest : c.linuxRest;
    ASSERT_EQ(result.has_value(), expected.has_value());
    if (!result) continue;
    EXPECT_EQ(result->path.root, "R");
    EXPECT_EQ(result->path.rest, *expected);
    EXPECT_EQ(result->namesFolder, c.namesFolder);
  }
}

}  // namespace
}  // namespace lumivo
