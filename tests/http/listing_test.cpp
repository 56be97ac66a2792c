// The folder listing page: the order of its entries, how names become links and
// text, and the sizes and times it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/clock.h"
#include "http/listing.h"
#include "http/percent_encoding.h"

namespace lumivo {
namespace {

// Every href of a page in order.
std::vector<Text> AllLinks(const Text& page) {
  // Collects each href value in page order; the search resumes just past each opening href=" so
  // each occurrence is read once, and the value runs to the next double quote.
  std::vector<Text> links;
  const Text start = "href=\"";
  for (std::size_t at = page.find(start); at != Text::npos; at = page.find(start, at)) {
    at += start.size();
    links.push_back(page.substr(at, page.find('"', at) - at));
  }
  return links;
}

// The hrefs of a page's entries in order: not the page's own controls, the save
// links and the drawing they use, which all carry a query or a fragment.
std::vector<Text> Links(const Text& page) {
  // Entry links are told from the page's controls only by having no '?' or '#'; LinkSegment
  // escapes both in names, so no entry link is dropped here.
  std::vector<Text> links = AllLinks(page);
  std::erase_if(links, [](const Text& link) { return link.find_first_of("?#") != Text::npos; });
  return links;
}

// The braces follow FolderEntry's field order: name, folder flag, size, modified time.
FolderEntry File(const Text& name, std::int64_t size = 1, std::int64_t modified = 0) {
  return {name, false, size, modified};
}
// Folders have size 0, so under a size order they tie and fall back to name order.
FolderEntry Folder(const Text& name, std::int64_t modified = 0) { return {name, true, 0, modified}; }

// Five shuffles from the fixed seed 7 make the run repeatable, and each one must sort back to the
// expected list. Digit runs compare by value, so "2.txt" precedes "10.txt". Runs past 64 bits
// still compare by value. Case does not decide first: "a", "A1" and "a01b" are interleaved.
TEST(NaturalOrderTest, SortsAsFileManagersDo) {
  const std::vector<Text> expected = {
      "1.txt", "2.txt", "10.txt", "a", "A1", "a01b", "a1b", "a2", "a10", "b.txt", "B2.txt",
      "IMG_2.jpg", "img_9.jpg", "IMG_10.jpg", "IMG_0011.jpg", "IMG_100.jpg",
      "x99999999999999999999998", "x99999999999999999999999", "x100000000000000000000000",
      "z", "\xE4\xB8\xAD\xE6\x96\x87",  // UTF-8 after ASCII
  };
  std::vector<Text> names = expected;
  std::mt19937 shuffle(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(names.begin(), names.end(), shuffle);
    std::sort(names.begin(), names.end(), NaturalLess);
    EXPECT_EQ(names, expected);
  }
  // Names equal but for case or zeros still have one order, whichever comes first.
  EXPECT_TRUE(NaturalLess("A", "a") != NaturalLess("a", "A"));
  EXPECT_TRUE(NaturalLess("a01", "a1") != NaturalLess("a1", "a01"));
  EXPECT_FALSE(NaturalLess("same", "same"));
}

// One decimal shows only while the value rounds below 10: 10239 bytes is 9.999 KB and reads "10
// KB". Rounding does not move up a unit: 1048575 bytes reads "1024 KB". (10<<20)-52429 is just
// under 9.95 MB and reads "9.9 MB". TB is the top unit.
TEST(ListingTextTest, SizesReadAsPeopleReadThem) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0 B"},           {1023, "1023 B"},          {1024, "1.0 KB"},
      {1536, "1.5 KB"},     {10 * 1024, "10 KB"},      {1024 * 1024 - 1, "1024 KB"},
      {1024 * 1024, "1.0 MB"}, {10 * 1024 - 1, "10 KB"},  {(10LL << 20) - 1, "10 MB"},
      {(10LL << 20) - 52429, "9.9 MB"}, {5LL << 30, "5.0 GB"},  {3LL << 40, "3.0 TB"},
      {5000LL << 40, "5000 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text) << bytes;
}

// TimeText reads its argument on the machine's clock, so each case passes the instant whose local
// reading is the UTC text. The cases reach before 1970, a leap day, just under the 32-bit signed
// limit, and year 9999.
TEST(ListingTextTest, TimesReadOnTheMachinesClock) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "1970-01-01 00:00"},
      {-60, "1969-12-31 23:59"},
      {951782400, "2000-02-29 00:00"},
      {1796121180, "2026-12-01 10:33"},
      {2147483640, "2038-01-19 03:14"},
      {253402300799, "9999-12-31 23:59"},
  };
  for (const auto& [utc, text] : cases) {
    // The moment that the machine's clock showed as the text.
    const std::int64_t local = utc - LocalOffsetSeconds(utc);
    EXPECT_EQ(TimeText(local), text) << utc;
  }
}

// LinkSegment's output, put after "/", must decode with PlusSign::Plus back to the whole name. So
// '+' may stay literal, while '%', '#', '?', '&', ':' and every non-ASCII byte are escaped.
TEST(ListingTextTest, LinksGiveBackEveryNameWhole) {
  const std::pair<Text, Text> cases[] = {
      {"plain-name_1.2~x", "plain-name_1.2~x"},
      {"my photo.jpg", "my%20photo.jpg"},
      {"a#b%c+d&e'f", "a%23b%25c%2Bd%26e%27f"},
      {"x:y", "x%3Ay"},  // never read as a scheme
      {"?q", "%3Fq"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "%E4%B8%AD%E6%96%87"},
      {"Bj\xC3\xB6rn", "Bj%C3%B6rn"},
      {"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", "%ED%95%9C%EA%B5%AD%EC%96%B4"},
      {"\xF0\x9F\x93\xB7", "%F0%9F%93%B7"},
      {"<script>", "%3Cscript%3E"},
  };
  for (const auto& [name, link] : cases) {
    EXPECT_EQ(LinkSegment(name), link);
    EXPECT_EQ(UrlDecode("/" + LinkSegment(name), PlusSign::Plus), "/" + name);
  }
}

// One U+FFFD stands for each byte that is not valid UTF-8: two for a cut two-byte character, three
// for a surrogate's three bytes.
TEST(ListingTextTest, NamesNeverBecomeMarkup) {
  const std::pair<Text, Text> cases[] = {
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"a\"b&c", "a&quot;b&amp;c"},
      {"Bj\xC3\xB6rn", "Bj\xC3\xB6rn"},
      {"\xF0\x9F\x93\xB7", "\xF0\x9F\x93\xB7"},
      // Bytes that are no UTF-8 (a GBK name, a cut character, a surrogate) show as U+FFFD.
      {"\xD6\xD0", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a\xE4\xB8", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [text, html] : cases) EXPECT_EQ(HtmlText(text), html);
}

// Folders lead, then files, each group in natural order whatever the input order. "../" comes
// first because /photos/ is not the root.
TEST(ListingPageTest, ListsFoldersFirstThenFilesInNaturalOrder) {
  const Bytes page = ListingPage("/photos/", {File("IMG_10.jpg"), Folder("b"), File("IMG_2.jpg"), Folder("A"),
                                             File("a*b"), Folder("x?y"), File("note.txt", 1536)});
  EXPECT_EQ(Links(page), (std::vector<Text>{"../", "A/", "b/", "IMG_2.jpg", "IMG_10.jpg", "note.txt"}));
  EXPECT_NE(page.find("<title>/photos/</title>"), Text::npos);
  EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"), Text::npos);
  EXPECT_NE(page.find("1.5 KB"), Text::npos);
  EXPECT_EQ(page.find("a*b"), Text::npos);  // no request could fetch it
}

// Quotes and ampersands in the path and in names become entities, so a name cannot open an
// attribute; a literal "&amp;" is escaped again.
TEST(ListingPageTest, TheRootHasNoWayUpAndNamesAreText) {
  EXPECT_EQ(Links(ListingPage("/", {File("a.txt")})), (std::vector<Text>{"a.txt"}));
  EXPECT_EQ(Links(ListingPage("/", {})), (std::vector<Text>{}));
  const Bytes page = ListingPage("/it's & co/", {File("x' onclick='alert(1)' &amp;.txt")});
  EXPECT_NE(page.find("<title>/it&#39;s &amp; co/</title>"), Text::npos);
  EXPECT_NE(page.find(">x&#39; onclick=&#39;alert(1)&#39; &amp;amp;.txt<"), Text::npos);
  EXPECT_EQ(page.find("onclick='"), Text::npos);
  // Names with < > " are never served (Windows cannot hold them), so never listed.
  const Bytes refused = ListingPage("/", {File("<script>alert(1)</script>"), File("<img src=x>"), File("a\"b")});
  EXPECT_EQ(Links(refused), (std::vector<Text>{}));
  EXPECT_EQ(refused.find("script>"), Text::npos);
}

// Entries go in from f10000 down to f1; in natural order f1 to f9 come first, which puts f10 at
// index 9.
TEST(ListingPageTest, TenThousandEntriesAreAllListed) {
  std::vector<FolderEntry> entries;
  for (int n = 10000; n > 0; --n) entries.push_back(File("f" + std::to_string(n)));
  const std::vector<Text> links = Links(ListingPage("/", std::move(entries)));
  ASSERT_EQ(links.size(), 10000u);
  EXPECT_EQ(links.front(), "f1");
  EXPECT_EQ(links[9], "f10");
  EXPECT_EQ(links.back(), "f10000");
}

// Name ascends by default, date and size descend. Keys and values are case-sensitive, and their
// order in the query does not matter. An unknown sort reads as name, and an unknown order as the
// key's default.
TEST(ListingViewTest, TheQueryNamesTheOrderAndUnknownValuesReadAsTheDefault) {
  struct Case {
    const char* query;
    SortKey key;
    bool descending;
    bool grid;
  };
  const Case cases[] = {
      {"", SortKey::Name, false, false},
      {"?sort=name", SortKey::Name, false, false},
      {"?sort=name&order=desc", SortKey::Name, true, false},
      {"?sort=date", SortKey::Date, true, false},  // the newest first
      {"?sort=date&order=asc", SortKey::Date, false, false},
      {"?sort=size", SortKey::Size, true, false},  // the largest first
      {"?sort=size&order=asc", SortKey::Size, false, false},
      {"?order=desc&sort=size", SortKey::Size, true, false},
      {"?sort=colour&order=up", SortKey::Name, false, false},
      {"?sort=DATE", SortKey::Name, false, false},
      {"?sort=date&order=sideways", SortKey::Date, true, false},
      {"?view=grid", SortKey::Name, false, true},
      {"?view=table&sort=size&order=asc", SortKey::Size, false, false},
      {"?sort=size&view=grid&order=desc", SortKey::Size, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const ListingView view = ListingViewOf(c.query);
    EXPECT_EQ(view.key, c.key);
    EXPECT_EQ(view.descending, c.descending);
    EXPECT_EQ(view.grid, c.grid);
    EXPECT_EQ(ListingViewOf(ViewQuery(view)), view);  // the page's links ask the view back
  }
}

TEST(ListingViewTest, EachOrderKeepsFoldersFirst) {
  // Sizes and times chosen so that no two orders agree; "b" and "B2" tie on both, and
  // ties keep the order of their names whichever way the order goes.
  const std::vector<FolderEntry> entries = {
      File("IMG_10.jpg", 300, 1000), File("b", 50, 3000),     File("IMG_2.jpg", 900, 2000),
      File("B2", 50, 3000),          Folder("old", 10),        Folder("new", 5000),
  };
  struct Case {
    const char* query;
    std::vector<Text> links;
  };
  // Folders sort by the same key: by date "new" (5000) leads descending and "old" (10) ascending.
  // By size both are 0, so they keep name order either way.
  const Case cases[] = {
      {"", {"new/", "old/", "b", "B2", "IMG_2.jpg", "IMG_10.jpg"}},
      {"?sort=name&order=desc", {"old/", "new/", "IMG_10.jpg", "IMG_2.jpg", "B2", "b"}},
      {"?sort=date", {"new/", "old/", "b", "B2", "IMG_2.jpg", "IMG_10.jpg"}},
      {"?sort=date&order=asc", {"old/", "new/", "IMG_10.jpg", "IMG_2.jpg", "b", "B2"}},
      {"?sort=size", {"new/", "old/", "IMG_2.jpg", "IMG_10.jpg", "b", "B2"}},
      {"?sort=size&order=asc", {"new/", "old/", "b", "B2", "IMG_10.jpg", "IMG_2.jpg"}},
      {"?sort=bogus&order=bogus", {"new/", "old/", "b", "B2", "IMG_2.jpg", "IMG_10.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const ListingView view = ListingViewOf(c.query);
    // Folder links carry a chosen view along: compared without it.
    std::vector<Text> links;
    for (const Text& link : AllLinks(ListingPage("/", entries, view))) {
      // Controls start with '?' or '#', and save links carry "?download"; what is left are entry
      // links.
      if (link[0] != '?' && link[0] != '#' && link.find("?download") == Text::npos) {
        links.push_back(link.substr(0, link.find('?')));
      }
    }
    EXPECT_EQ(links, c.links);
  }
}

// The current heading's link turns its order round. The other two link to their own defaults, name
// ascending and date or size descending, and all three keep the view. Under ?sort=date, date links
// to asc, name to asc and size to desc.
TEST(ListingViewTest, HeadingsShowTheOrderAndTurnItRound) {
  struct Case {
    const char* query;
    const char* marked;    // the current heading with its arrow
    const char* headings;  // the three headings' links in turn
  };
  const Case cases[] = {
      {"", ">\xE5\x90\x8D\xE7\xA7\xB0 \xE2\x86\x91<",
       "?sort=name&amp;order=desc ?sort=date&amp;order=desc ?sort=size&amp;order=desc"},
      {"?sort=date", ">\xE6\x97\xB6\xE9\x97\xB4 \xE2\x86\x93<",
       "?sort=name&amp;order=asc ?sort=date&amp;order=asc ?sort=size&amp;order=desc"},
      {"?sort=size&order=asc&view=grid", ">\xE5\xA4\xA7\xE5\xB0\x8F \xE2\x86\x91<",
       "?sort=name&amp;order=asc&amp;view=grid ?sort=date&amp;order=desc&amp;view=grid "
       "?sort=size&amp;order=desc&amp;view=grid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const Bytes page = ListingPage("/", {File("a")}, ListingViewOf(c.query));
    EXPECT_NE(page.find(c.marked), Text::npos);
    const std::vector<Text> links = AllLinks(page);
    // The archive, the switch of views, then the headings.
    ASSERT_GE(links.size(), 5u);
    EXPECT_EQ(links[0], "?zip");
    EXPECT_EQ(links[2] + " " + links[3] + " " + links[4], c.headings);
  }
}

// The thumb value is size and modified time in lowercase hex, joined by '-': 4000000 is 3d0900 and
// 1781234567 is 6a2b7b87. One more byte or second changes the address, and 5368709120 is written
// in full as 140000000.
TEST(ListingViewTest, AThumbnailAddressChangesWithItsFilesSizeOrTime) {
  // A client keeps a thumbnail for a day: a photo replaced under its name needs a new address.
  struct Case {
    std::int64_t size;
    std::int64_t modified;
    const char* src;
  };
  const Case cases[] = {
      {1, 0, "src=\"p.jpg?thumb=1-0\""},
      {4000000, 1781234567, "src=\"p.jpg?thumb=3d0900-6a2b7b87\""},
      {4000000, 1781234568, "src=\"p.jpg?thumb=3d0900-6a2b7b88\""},  // saved again a second later
      {4000001, 1781234567, "src=\"p.jpg?thumb=3d0901-6a2b7b87\""},
      {5368709120, 4102444800, "src=\"p.jpg?thumb=140000000-f4865700\""},  // beyond 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    const Bytes grid = ListingPage("/p/", {File("p.jpg", c.size, c.modified)}, ListingViewOf("?view=grid"));
    EXPECT_NE(grid.find(c.src), Text::npos);
  }
}

// Only files get "?download" links. The grid asks thumbnails only of names IsPictureName accepts,
// and its folder and parent links carry the whole view query.
TEST(ListingViewTest, FilesHaveSaveLinksAndTheGridAsksThumbnailsOfPicturesOnly) {
  const std::vector<FolderEntry> entries = {File("a b.JPG"), File("c.heic"), File("clip.mp4"), File("notes"),
                                            File("x.webp.txt"), Folder("sub")};
  const Bytes list = ListingPage("/p/", entries);
  EXPECT_NE(list.find("href=\"a%20b.JPG?download\""), Text::npos);
  EXPECT_NE(list.find("href=\"clip.mp4?download\""), Text::npos);
  EXPECT_EQ(list.find("sub?download"), Text::npos);
  EXPECT_EQ(list.find("<img"), Text::npos);  // the list shows no pictures

  const Bytes grid = ListingPage("/p/", entries, ListingViewOf("?view=grid"));
  EXPECT_NE(grid.find("<img loading=\"lazy\" alt=\"\" src=\"a%20b.JPG?thumb=1-0\">"), Text::npos);
  EXPECT_NE(grid.find("src=\"c.heic?thumb=1-0\""), Text::npos);
  EXPECT_EQ(grid.find("clip.mp4?thumb"), Text::npos);
  EXPECT_EQ(grid.find("x.webp.txt?thumb"), Text::npos);
  EXPECT_NE(grid.find("<i>MP4</i>"), Text::npos);  // its kind, drawn by the page
  EXPECT_NE(grid.find("href=\"sub/?sort=name&amp;order=asc&amp;view=grid\""), Text::npos);
  EXPECT_NE(grid.find("href=\"../?sort=name&amp;order=asc&amp;view=grid\""), Text::npos);

  // Only the text after the last dot counts, in any case; a name with no dot, or "tiff", is not a
  // picture.
  const std::pair<const char*, bool> names[] = {
      {"a.jpg", true},  {"a.JPEG", true}, {"a.Png", true},   {"a.gif", true},  {"a.webp", true},
      {"a.HEIC", true}, {"a.heif", true}, {"a.jpg.mp4", false}, {"jpg", false}, {"a.tiff", false},
  };
  for (const auto& [name, picture] : names) EXPECT_EQ(IsPictureName(name), picture) << name;
}

// Dark colours come from a media query, and even the grid needs no script.
TEST(ListingViewTest, ThePageFollowsDarkModeAndDrawsWithoutScripts) {
  const Bytes page = ListingPage("/", {File("a.jpg")}, ListingViewOf("?view=grid"));
  EXPECT_NE(page.find("@media (prefers-color-scheme:dark)"), Text::npos);
  EXPECT_EQ(page.find("<script"), Text::npos);
}

}  // namespace
}  // namespace lumivo
