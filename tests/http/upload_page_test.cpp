// The upload form and the drop box: a form that works without its script, a script
// that loads nothing from elsewhere, and a listing that is unchanged without uploads.
#include <gtest/gtest.h>

#include <vector>

#include "http/listing.h"
#include "http/upload_page.h"

namespace lumivo {
namespace {

FolderEntry File(const Text& name) { return {name, false, 1, 0}; }

bool Has(const Text& text, const Text& part) { return text.find(part) != Text::npos; }

TEST(UploadPageTest, TheFormPostsTheChosenFilesToItsOwnFolderWithoutAScript) {
  const Text form = UploadFormHtml();
  // "." keeps the folder and a private address's key in front of it.
  for (const char* part : {"<form ", "method=\"post\"", "enctype=\"multipart/form-data\"", "action=\".\"",
                           "type=\"file\"", " multiple", "type=\"submit\"", "</form>"}) {
    EXPECT_TRUE(Has(form, part)) << part;
  }
  // A phone offers its camera roll and camera only when no kind is asked for.
  EXPECT_FALSE(Has(form, "accept="));
  EXPECT_TRUE(Has(form, "\xE4\xB8\x8A\xE4\xBC\xA0"));  // 上传
}

TEST(UploadPageTest, ItsScriptIsItsOwnAndSpeaksTusToTheFolder) {
  const Text form = UploadFormHtml();
  // Nothing is fetched from anywhere else: no script, style or picture addresses.
  for (const char* part : {"src=", "http://", "https://", "//cdn", "@import", "<link", "<iframe"}) {
    EXPECT_FALSE(Has(form, part)) << part;
  }
  for (const char* part : {"'Tus-Resumable': '1.0.0'", "'Upload-Length'", "'Upload-Metadata': 'filename '",
                           "'Upload-Offset'", "'PATCH'", "'HEAD'", "application/offset+octet-stream",
                           "Upload-Name", "'online'"}) {
    EXPECT_TRUE(Has(form, part)) << part;
  }
  EXPECT_EQ(form.find("<script>"), form.rfind("<script>"));
}

TEST(UploadPageTest, TheListingCarriesTheFormUnderItsHeadingOnlyWithUploads) {
  const std::vector<FolderEntry> entries = {File("a.jpg"), File("b.txt")};
  const Bytes plain = ListingPage("/photos/", entries);
  EXPECT_EQ(ListingPage("/photos/", entries, {}, false), plain);
  EXPECT_FALSE(Has(plain, "<form"));
  const Bytes with = ListingPage("/photos/", entries, {}, true);
  const std::size_t heading = with.find("</h1>");
  const std::size_t form = with.find("<form");
  const std::size_t list = with.find("<ul>");
  ASSERT_NE(heading, Bytes::npos);
  EXPECT_LT(heading, form);
  EXPECT_LT(form, list);
  // Nothing else changes: taking the form out gives the page without uploads.
  Bytes without = with;
  without.erase(heading + 6, UploadFormHtml().size());
  EXPECT_EQ(without, plain);
}

TEST(UploadPageTest, TheDropBoxShowsTheFormAndNoEntry) {
  const Bytes page = DropBoxPage("/it's & <b>/");
  EXPECT_TRUE(Has(page, "<meta charset=\"utf-8\">"));
  EXPECT_TRUE(Has(page, "name=\"viewport\""));
  EXPECT_TRUE(Has(page, "<h1>/it&#39;s &amp; &lt;b&gt;/</h1>"));
  EXPECT_TRUE(Has(page, UploadFormHtml()));
  EXPECT_FALSE(Has(page, "<ul"));
  EXPECT_FALSE(Has(page, "href="));
  EXPECT_FALSE(Has(page, "<b>"));
}

}  // namespace
}  // namespace lumivo
