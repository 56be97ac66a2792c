// Folder listings on the real server over loopback: answered only while switched
// on, and every link on a page fetches its entry byte for byte.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "http/listing.h"
#include "http/percent_encoding.h"
#include "server/file_server_fixture.h"

namespace lumivo {
namespace {

struct Answer {
  Text header;
  Bytes body;
};

Answer Split(const Bytes& response) {
  const std::size_t end = response.find("\r\n\r\n");
  if (end == Bytes::npos) return {response, ""};
  return {response.substr(0, end + 4), response.substr(end + 4)};
}

// The header without its Date line, which two answers may give different seconds.
Text Undated(Text header) {
  const std::size_t at = header.find("\r\nDate: ");
  if (at != Text::npos) header.erase(at, header.find("\r\n", at + 2) - at);
  return header;
}

// The value of the header line name (with its ": "), or empty.
Text HeaderValue(const Text& header, const Text& name) {
  const std::size_t at = header.find("\r\n" + name + ": ");
  if (at == Text::npos) return Text();
  const std::size_t start = at + 4 + name.size();
  return header.substr(start, header.find("\r\n", start) - start);
}

// The hrefs of the page's entries: not its own controls, save links and drawings,
// which carry a query or a fragment.
std::vector<Text> Links(const Text& page) {
  std::vector<Text> links;
  const Text start = "href=\"";
  for (std::size_t at = page.find(start); at != Text::npos; at = page.find(start, at)) {
    at += start.size();
    Text link = page.substr(at, page.find('"', at) - at);
    if (link.find_first_of("?#") == Text::npos) links.push_back(std::move(link));
  }
  return links;
}

// Names of every kind a phone's folder holds, and one that tries to be markup.
const std::vector<Text> kNames = {
    "IMG_10.jpg", "IMG_2.jpg", "\xE4\xB8\xAD\xE6\x96\x87.txt", "Bj\xC3\xB6rn.txt",
    "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4.txt", "\xF0\x9F\x93\xB7 photo.jpg", "a#b.txt", "100%.txt",
    "c++.txt", "rock&roll.txt", "it's.txt", "two  spaces .txt", "x' onclick='alert(1)' &amp;.txt",
};

class ListingServedTest : public FileServerTest {
 protected:
  // Listing keeps connections open: each request says it is its connection's last,
  // so that the server closes after the answer, as it does without listing.
  Bytes Fetch(const Bytes& request) {
    const std::size_t line = request.find("\r\n");
    return FileServerTest::Fetch(request.substr(0, line + 2) + "Connection: close\r\n" + request.substr(line + 2));
  }

  // Fills site/ with every name, a sub-folder of its own and what is never listed.
  std::map<Text, Bytes> MakeSite() {
    std::map<Text, Bytes> contents;  // path below the root, as the links spell it decoded
    int seed = 1;
    for (const Text& name : kNames) {
      contents["/site/" + name] = Pattern(100 + seed * 37, seed);
      tree_.Write("site/" + name, contents["/site/" + name]);
      ++seed;
    }
    contents["/site/\xE4\xB8\xAD folder #1/inner & more.txt"] = Pattern(9000, 99);
    tree_.Write("site/\xE4\xB8\xAD folder #1/inner & more.txt", contents["/site/\xE4\xB8\xAD folder #1/inner & more.txt"]);
    tree_.Write("site/.secret", "never listed");
#ifndef _WIN32
    // A name in GBK bytes, as old archives unpack on Linux: its link gives its bytes back.
    contents["/site/\xD6\xD0\xCE\xC4.txt"] = Pattern(300, 77);
    tree_.Write("site/\xD6\xD0\xCE\xC4.txt", contents["/site/\xD6\xD0\xCE\xC4.txt"]);
    // Linux holds names Windows cannot; no request may fetch them, so they are not listed.
    tree_.Write("site/<script>alert(1)<\\script>.txt", "never listed");
#endif
    return contents;
  }

  // GETs the folder page at target and every link on it, following folder links;
  // each file found is added to fetched under its decoded path.
  void Walk(const Text& target, std::map<Text, Bytes>& fetched, int depth = 0) {
    ASSERT_LT(depth, 4);
    const Answer page = Split(Fetch(Get(target)));
    ASSERT_EQ(page.header.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << target << "\n" << page.header;
    for (const Text& link : Links(page.body)) {
      if (link == "../") continue;
      ASSERT_EQ(link.substr(0, link.size() - 1).find('/'), Text::npos) << link;  // relative, one segment
      const Text next = target + link;
      if (link.back() == '/') {
        Walk(next, fetched, depth + 1);
      } else {
        const Answer file = Split(Fetch(Get(next)));
        EXPECT_EQ(file.header.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << next;
        fetched[UrlDecode(next, PlusSign::Plus)] = file.body;
      }
    }
  }
};

TEST_F(ListingServedTest, ListsAFolderOnlyWhileSwitchedOn) {
  tree_.Write("site/a.txt", "a");
  tree_.Write("indexed/index.html", "<p>own page</p>");
  tree_.Write("indexed/b.txt", "b");
  struct Case {
    const char* target;
    bool on;
    const char* answer;  // how the answer starts
  };
  const Case cases[] = {
      {"/site/", false, "HTTP/1.1 404"},
      {"/", false, "HTTP/1.1 404"},
      {"/site/", true, "HTTP/1.1 200"},
      {"/", true, "HTTP/1.1 200"},
      {"/site", true, "HTTP/1.1 301"},  // as before: the folder's name gets its "/"
      {"/missing/", true, "HTTP/1.1 404"},
      {"/site/a.txt/", true, "HTTP/1.1 404"},
      {"/site/../", true, "HTTP/1.1 404"},
      {"/site/", false, "HTTP/1.1 404"},  // switched off again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + (c.on ? " on" : " off"));
    server_->SetListFolders(c.on);
    EXPECT_EQ(Fetch(Get(c.target)).rfind(c.answer, 0), 0u);
  }
  // A folder with its own page keeps it, listing on or off.
  for (bool on : {false, true}) {
    server_->SetListFolders(on);
    EXPECT_EQ(Split(Fetch(Get("/indexed/"))).body, "<p>own page</p>");
  }
}

TEST_F(ListingServedTest, AFolderArchiveHoldsTheFolderEvenWhenItHasItsOwnPage) {
  tree_.Write("indexed/index.htm", "<p>own page</p>");
  tree_.Write("indexed/b.txt", "bee");
  tree_.Write("plain/c.txt", "sea");
  struct Case {
    const char* target;
    bool on;
    const char* type;   // the answer's content type
    const char* holds;  // what its body holds
  };
  const Case cases[] = {
      {"/indexed/?zip", true, "application/zip", "indexed/b.txt"},
      {"/indexed/?zip", true, "application/zip", "indexed/index.htm"},
      {"/indexed/?a=1&zip", true, "application/zip", "indexed/b.txt"},
      {"/plain/?zip", true, "application/zip", "plain/c.txt"},
      // Without the archive's key, or with listing off, the folder's own page as before.
      {"/indexed/", true, "text/html", "<p>own page</p>"},
      {"/indexed/?zipped", true, "text/html", "<p>own page</p>"},
      {"/indexed/?zip", false, "text/html", "<p>own page</p>"},
      {"/indexed/index.htm?zip", true, "text/html", "<p>own page</p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + (c.on ? " on" : " off"));
    server_->SetListFolders(c.on);
    const Answer answer = Split(Fetch(Get(c.target)));
    EXPECT_EQ(answer.header.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.header;
    EXPECT_EQ(HeaderValue(answer.header, "Content-Type").rfind(c.type, 0), 0u) << answer.header;
    EXPECT_NE(answer.body.find(c.holds), Bytes::npos);
  }
  // The page without the key comes byte for byte as with listing off.
  server_->SetListFolders(false);
  const Bytes off = Fetch(Get("/indexed/"));
  server_->SetListFolders(true);
  EXPECT_EQ(Undated(Fetch(Get("/indexed/"))), Undated(off));
}

// The src of the grid's first picture tile on page, or empty.
Text TileSource(const Text& page) {
  const Text start = "<img loading=\"lazy\" alt=\"\" src=\"";
  const std::size_t at = page.find(start);
  if (at == Text::npos) return Text();
  return page.substr(at + start.size(), page.find('"', at + start.size()) - at - start.size());
}

TEST_F(ListingServedTest, ATileAddressChangesWhenItsPictureIsSavedAgain) {
  tree_.Write("photos/p.jpg", Pattern(4000));
  tree_.SetModified("photos/p.jpg", 1781234567);
  server_->SetListFolders(true);
  const Text first = TileSource(Split(Fetch(Get("/photos/?view=grid"))).body);
  EXPECT_EQ(first, "p.jpg?thumb=fa0-6a2b7b87");
  const Answer thumb = Split(Fetch(Get("/photos/" + first)));
  EXPECT_EQ(thumb.header.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << thumb.header;
  EXPECT_EQ(HeaderValue(thumb.header, "Content-Type"), "image/jpeg");

  // Same name and size, a second later: a phone holding the old thumbnail must not reuse it.
  tree_.SetModified("photos/p.jpg", 1781234568);
  Text second;
  EXPECT_TRUE(Eventually([&] {
    second = TileSource(Split(Fetch(Get("/photos/?view=grid"))).body);
    return second != first;
  }));
  EXPECT_EQ(second, "p.jpg?thumb=fa0-6a2b7b88");
}

TEST_F(ListingServedTest, EveryLinkFetchesItsEntryByteForByte) {
  const std::map<Text, Bytes> expected = MakeSite();
  server_->SetListFolders(true);
  std::map<Text, Bytes> fetched;
  Walk("/site/", fetched);
  EXPECT_EQ(fetched.size(), expected.size());
  for (const auto& [path, content] : expected) {
    SCOPED_TRACE(path);
    ASSERT_EQ(fetched.count(path), 1u);
    EXPECT_TRUE(fetched.at(path) == content);
  }
  const Answer page = Split(Fetch(Get("/site/")));
  EXPECT_EQ(page.body.find("secret"), Text::npos);
  EXPECT_EQ(page.body.find("script>"), Text::npos);
  EXPECT_EQ(page.body.find("onclick='"), Text::npos);
  EXPECT_NE(page.body.find(">x&#39; onclick=&#39;alert(1)&#39; &amp;amp;.txt<"), Text::npos);
  EXPECT_EQ(Links(page.body).front(), "../");
  // Natural order: IMG_2 before IMG_10, the folder before every file.
  EXPECT_LT(page.body.find("IMG_2.jpg"), page.body.find("IMG_10.jpg"));
  EXPECT_LT(page.body.find("folder%20%231/"), page.body.find("IMG_2.jpg"));
}

TEST_F(ListingServedTest, TheHeaderTellsTheTypeAndLengthAndHeadGetsItAlone) {
  MakeSite();
  server_->SetListFolders(true);
  const Answer get = Split(Fetch(Get("/site/")));
  EXPECT_NE(get.header.find("\r\nContent-Type: text/html; charset=utf-8\r\n"), Text::npos) << get.header;
  EXPECT_NE(get.header.find("\r\nContent-Length: " + std::to_string(get.body.size()) + "\r\n"), Text::npos);
  EXPECT_EQ(get.body.rfind("<!DOCTYPE html>", 0), 0u);
  const Bytes head = Fetch("HEAD /site/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(Undated(head), Undated(get.header));
  EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");
  // Each of the connections got its line in the client log.
  EXPECT_TRUE(window_.WaitClientLog(2, kPatience));
}

TEST_F(ListingServedTest, ThePageOffersNoRangesAndItsTagSavesARevisitUntilTheFolderChanges) {
  tree_.Write("site/a.txt", "a");
  server_->SetListFolders(true);
  const Answer first = Split(Fetch(Get("/site/")));
  ASSERT_EQ(first.header.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << first.header;
  EXPECT_EQ(first.header.find("Accept-Ranges"), Text::npos);
  EXPECT_EQ(first.header.find("Last-Modified"), Text::npos);  // a folder's date does not tell its files' changes
  const Text tag = HeaderValue(first.header, "ETag");
  ASSERT_FALSE(tag.empty()) << first.header;

  // A range is not offered, so it gets the whole page; a date alone proves nothing.
  struct Case {
    Text headers;
    const char* answer;
  };
  const Case cases[] = {
      {"Range: bytes=0-9\r\n", "HTTP/1.1 200 OK"},
      {"If-None-Match: " + tag + "\r\n", "HTTP/1.1 304"},
      {"If-None-Match: W/" + tag + "\r\n", "HTTP/1.1 304"},
      {"If-None-Match: \"other\"\r\n", "HTTP/1.1 200 OK"},
      {"If-Modified-Since: Fri, 31 Dec 9999 23:59:59 GMT\r\n", "HTTP/1.1 200 OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    const Answer answer = Split(Fetch(Get("/site/", c.headers)));
    EXPECT_EQ(answer.header.rfind(c.answer, 0), 0u) << answer.header;
    if (c.answer[9] == '2') {
      EXPECT_EQ(answer.body, first.body);
    } else {
      EXPECT_EQ(HeaderValue(answer.header, "ETag"), tag);
    }
  }

  // A file added or grown (the folder's own time stays for this one) gives a new page.
  const Text revisit = "If-None-Match: " + tag + "\r\n";
  tree_.Write("site/b.txt", "b");
  // The folder's time moves with the system's clock tick, which may not have moved yet.
  Answer added;
  EXPECT_TRUE(Eventually([&] {
    added = Split(Fetch(Get("/site/", revisit)));
    return added.header.rfind("HTTP/1.1 200 OK", 0) == 0;
  }));
  EXPECT_NE(added.body.find("b.txt"), Text::npos);
  const Text addedTag = HeaderValue(added.header, "ETag");
  EXPECT_NE(addedTag, tag);
  tree_.Write("site/a.txt", Pattern(5000));
  // Within kListingFreshness the page made before may still go out.
  EXPECT_TRUE(Eventually([&] {
    return HeaderValue(Split(Fetch(Get("/site/"))).header, "ETag") != addedTag;
  }));
  EXPECT_NE(Split(Fetch(Get("/site/"))).body.find("4.9 KB"), Text::npos);
}

}  // namespace
}  // namespace lumivo
