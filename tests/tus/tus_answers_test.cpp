// The answers of the resumable upload protocol as they go on the wire.
#include <gtest/gtest.h>

#include "support/pinned_clock_fixture.h"
#include "upload/tus_answers.h"

namespace lumivo {
namespace {

Text Whole(const Answer& answer) { return answer.header + answer.body.text; }

class TusAnswersTest : public ::testing::Test {
 protected:
  PinnedClock clock_{kPinnedTime};
};

TEST_F(TusAnswersTest, SuccessesSayTheirStateInHeaderLines) {
  const Text date = "Date: " + HttpDate() + "\r\n";
  const Text common = "Server: MorvexServer/1.0\r\n" + date + "Connection: close\r\nTus-Resumable: 1.0.0\r\n";
  const struct {
    Answer answer;
    Text expected;
  } cases[] = {
      {TusOptionsAnswer(5000),
       "HTTP/1.1 204 No Content\r\n" + common +
           "Tus-Version: 1.0.0\r\nTus-Extension: creation,creation-with-upload,termination\r\nTus-Max-Size: 5000\r\n\r\n"},
      {TusOptionsAnswer(-1),
       "HTTP/1.1 204 No Content\r\n" + common + "Tus-Version: 1.0.0\r\nTus-Extension: creation,creation-with-upload,termination\r\n\r\n"},
      {TusCreatedAnswer("/a/?upload=0f", 0),
       "HTTP/1.1 201 Created\r\n" + common + "Location: /a/?upload=0f\r\nContent-Length: 0\r\n\r\n"},
      {TusCreatedAnswer("/a/?upload=0f", 7),
       "HTTP/1.1 201 Created\r\n" + common + "Location: /a/?upload=0f\r\nUpload-Offset: 7\r\nContent-Length: 0\r\n\r\n"},
      {TusStatusAnswer(5, 9000000000),
       "HTTP/1.1 200 OK\r\n" + common +
           "Upload-Offset: 5\r\nUpload-Length: 9000000000\r\nCache-Control: no-store\r\nContent-Length: 0\r\n\r\n"},
      {TusWrittenAnswer(12), "HTTP/1.1 204 No Content\r\n" + common + "Upload-Offset: 12\r\n\r\n"},
      {TusTerminatedAnswer(), "HTTP/1.1 204 No Content\r\n" + common + "\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Whole(c.answer), c.expected);
}

TEST_F(TusAnswersTest, RefusalsCarryTheirStatusAndAText) {
  const struct {
    TusRefusal refusal;
    const char* statusLine;
    const char* extraLine;
  } cases[] = {
      {TusRefusal::BadRequest, "HTTP/1.1 400 Bad Request\r\n", ""},
      {TusRefusal::Conflict, "HTTP/1.1 409 Conflict\r\n", "Upload-Offset: 3\r\n"},
      {TusRefusal::VersionUnsupported, "HTTP/1.1 412 Precondition Failed\r\n", "Tus-Version: 1.0.0\r\n"},
      {TusRefusal::TooLarge, "HTTP/1.1 413 Payload Too Large\r\n", ""},
      {TusRefusal::WrongType, "HTTP/1.1 415 Unsupported Media Type\r\n", ""},
      {TusRefusal::Locked, "HTTP/1.1 423 Locked\r\n", ""},
      {TusRefusal::ServerError, "HTTP/1.1 500 Error\r\n", ""},
      {TusRefusal::TooManyUploads, "HTTP/1.1 503 Service Unavailable\r\n", "Retry-After: 10\r\n"},
      {TusRefusal::NoSpace, "HTTP/1.1 507 Insufficient Storage\r\n", ""},
  };
  for (const auto& c : cases) {
    const Answer answer = TusRefusedAnswer(c.refusal, 3);
    EXPECT_EQ(answer.header.rfind(c.statusLine, 0), 0u) << answer.header;
    EXPECT_NE(answer.header.find("Tus-Resumable: 1.0.0\r\n"), Text::npos);
    EXPECT_NE(answer.header.find(c.extraLine), Text::npos) << answer.header;
    EXPECT_FALSE(answer.body.text.empty());
    EXPECT_NE(answer.header.find("Content-Length: " + std::to_string(answer.body.text.size()) + "\r\n"), Text::npos);
  }
  // Only a conflict tells the offset.
  EXPECT_EQ(TusRefusedAnswer(TusRefusal::BadRequest, 3).header.find("Upload-Offset"), Text::npos);
}

TEST_F(TusAnswersTest, TheLocationEscapesWhatCannotStandInAnAddress) {
  EXPECT_EQ(TusLocation("", "/", "ab"), "/?upload=ab");
  EXPECT_EQ(TusLocation("/k3y", "/my photos/", "ab"), "/k3y/my%20photos/?upload=ab");
  EXPECT_EQ(TusLocation("", "/\xE7\x9B\xB8\xE5\x86\x8C/", "ab"), "/%E7%9B%B8%E5%86%8C/?upload=ab");
  EXPECT_EQ(TusLocation("", "/100%?#/", "ab"), "/100%25%3F%23/?upload=ab");
}

}  // namespace
}  // namespace lumivo
