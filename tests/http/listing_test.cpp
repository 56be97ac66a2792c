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

// The hrefs of a page in order.
std::vector<Text> Links(const Text& page) {
  std::vector<Text> links;
  const Text start = "href=\"";
  for (std::size_t at = page.find(start); at != Text::npos; at = page.find(start, at)) {
    at += start.size();
    links.push_back(page.substr(at, page.find('"', at) - at));
  }
  return links;
}

FolderEntry File(const Text& name, std::int64_t size = 1) { return {name, false, size, 0}; }
FolderEntry Folder(const Text& name) { return {name, true, 0, 0}; }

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

TEST(ListingPageTest, ListsFoldersFirstThenFilesInNaturalOrder) {
  const Bytes page = ListingPage("/photos/", {File("IMG_10.jpg"), Folder("b"), File("IMG_2.jpg"), Folder("A"),
                                             File("a*b"), Folder("x?y"), File("note.txt", 1536)});
  EXPECT_EQ(Links(page), (std::vector<Text>{"../", "A/", "b/", "IMG_2.jpg", "IMG_10.jpg", "note.txt"}));
  EXPECT_NE(page.find("<title>/photos/</title>"), Text::npos);
  EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"), Text::npos);
  EXPECT_NE(page.find("1.5 KB"), Text::npos);
  EXPECT_EQ(page.find("a*b"), Text::npos);  // no request could fetch it
}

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

TEST(ListingPageTest, TenThousandEntriesAreAllListed) {
  std::vector<FolderEntry> entries;
  for (int n = 10000; n > 0; --n) entries.push_back(File("f" + std::to_string(n)));
  const std::vector<Text> links = Links(ListingPage("/", std::move(entries)));
  ASSERT_EQ(links.size(), 10000u);
  EXPECT_EQ(links.front(), "f1");
  EXPECT_EQ(links[9], "f10");
  EXPECT_EQ(links.back(), "f10000");
}

}  // namespace
}  // namespace lumivo
