// The upload form on the real server over loopback: in the listing while both
// switches are on, alone as a drop box while folders are not listed, and gone the
// moment uploads are turned off.
#include <gtest/gtest.h>

#include "http/upload_page.h"
#include "server/file_server_fixture.h"

namespace lumivo {
namespace {

class UploadPageServedTest : public FileServerTest {
 protected:
  // Each request is its connection's last, so that the server closes after the answer.
  Bytes Fetch(const Text& target) {
    return FileServerTest::Fetch("GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  }
};

TEST_F(UploadPageServedTest, AFolderShowsTheFormWhileUploadsAreAllowed) {
  tree_.Write("site/secret name.txt", "a");
  tree_.Write("indexed/index.html", "<p>own page</p>");
  enum Shows { Missing, Listing, ListingWithForm, DropBox, OwnPage };
  struct Case {
    const char* target;
    bool list;
    bool upload;
    Shows shows;
  };
  const Case cases[] = {
      {"/site/", false, false, Missing},      {"/site/", true, false, Listing},
      {"/site/", true, true, ListingWithForm}, {"/site/", false, true, DropBox},
      {"/", false, true, DropBox},            {"/missing/", false, true, Missing},
      {"/site/secret name.txt/", false, true, Missing},
      {"/indexed/", false, true, OwnPage},    {"/indexed/", true, true, OwnPage},
      {"/site/", true, false, Listing},       {"/site/", false, false, Missing},  // switched off again
  };
  const Text form = UploadFormHtml();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + (c.list ? " list" : "") + (c.upload ? " upload" : ""));
    server_->SetListFolders(c.list);
    server_->SetAllowUploads(c.upload);
    const Bytes answer = Fetch(c.target);
    const Bytes body = answer.substr(answer.find("\r\n\r\n") + 4);
    EXPECT_EQ(answer.rfind(c.shows == Missing ? "HTTP/1.1 404" : "HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(body.find(form) != Bytes::npos, c.shows == ListingWithForm || c.shows == DropBox);
    // The drop box tells nothing of what the folder holds.
    EXPECT_EQ(body.find("secret name") != Bytes::npos, c.shows == Listing || c.shows == ListingWithForm);
    if (c.shows == OwnPage) {
      EXPECT_EQ(body, "<p>own page</p>");
    }
    if (c.shows == DropBox) {
      EXPECT_NE(answer.find("Content-Type: text/html; charset=utf-8\r\n"), Bytes::npos);
      EXPECT_NE(answer.find("Cache-Control: no-store\r\n"), Bytes::npos);
    }
  }
}

}  // namespace
}  // namespace lumivo
