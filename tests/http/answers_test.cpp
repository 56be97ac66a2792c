// The answer values: each announces exactly the bytes its body holds, and a HEAD
// request gets every answer's header alike without its body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_sys.h"
#include "http/answers.h"
#include "http/responses.h"
#include "support/pinned_clock_fixture.h"
#include "support/temp_tree_fixture.h"

namespace lumivo {
namespace {

const FileValidators kFileValidators = {1765288987, "Tue, 09 Dec 2025 14:03:07 GMT", "\"3e8-69382c1b-0\""};

// The Content-Length value of a header, or -1 when it has none.
std::int64_t AnnouncedLength(const Bytes& header) {
  const std::size_t at = header.find("\r\nContent-Length: ");
  if (at == Bytes::npos) return -1;
  return std::stoll(header.substr(at + 18, header.find("\r\n", at + 18) - at - 18));
}

class AnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Write("a.txt", "0123456789");
    ASSERT_TRUE(file_.Open(LocalPath{tree_.Root(), Text(1, kPathSeparator) + "a.txt", NameEncoding::Bytes}));
  }

  ResponseTexts texts_ = BuildResponseTexts();
  PinnedClock clock_{kPinnedTime};
  TempTree tree_;
  ReadOnlyFile file_;
};

TEST_F(AnswersTest, EveryAnswerAnnouncesItsBodyAndHeadDropsIt) {
  const struct {
    const char* name;
    Answer answer;
    int status;
    std::int64_t length;  // the body's bytes; -1 for an answer without Content-Length
  } cases[] = {
      {"busy", BusyAnswer(texts_), 503, 28},
      {"not found", NotFoundAnswer(texts_), 404, 10},
      {"forbidden", ForbiddenAnswer(texts_), 403, 8},
      {"server error", ServerErrorAnswer(texts_), 500, 14},
      {"method not allowed", MethodNotAllowedAnswer(texts_), 405, 16},
      {"moved", MovedAnswer(texts_, "/sub/"), 301, 0},
      {"not modified", NotModifiedAnswer(texts_, kFileValidators), 304, -1},
      {"range not satisfiable", RangeNotSatisfiableAnswer(texts_, 10), 416, 0},
      {"text", TextAnswer(texts_, "<p>hi</p>", "text/html"), 200, 9},
      {"whole file", FileAnswer(texts_, file_, {RangeAnswer::Whole}, "text/plain", kFileValidators), 200, 10},
      {"part of the file", FileAnswer(texts_, file_, {RangeAnswer::Part, 2, 4}, "text/plain", kFileValidators), 206,
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.answer.Status(), c.status);
    EXPECT_EQ(c.answer.header.substr(9, 3), std::to_string(c.status));
    EXPECT_TRUE(c.answer.header.ends_with("\r\n\r\n"));
    EXPECT_EQ(c.answer.header.find("\r\n\r\n"), c.answer.header.size() - 4);
    EXPECT_EQ(AnnouncedLength(c.answer.header), c.length);
    EXPECT_EQ(c.answer.body.Length(), c.length < 0 ? 0 : c.length);
    const Answer head = ForMethod(c.answer, RequestMethod::Head);
    EXPECT_EQ(head.header, c.answer.header);
    EXPECT_EQ(head.body.kind, AnswerBody::Kind::None);
    EXPECT_EQ(ForMethod(c.answer, RequestMethod::Get).body.Length(), c.answer.body.Length());
  }
  EXPECT_EQ(Answer{}.Status(), 0);
}

TEST_F(AnswersTest, AFileAnswerSendsTheSelectedBytes) {
  const Answer part = FileAnswer(texts_, file_, {RangeAnswer::Part, 2, 4}, "text/plain", kFileValidators);
  EXPECT_EQ(part.body.file, &file_);
  EXPECT_EQ(part.body.first, 2);
  EXPECT_EQ(part.body.end, 5);
  EXPECT_NE(part.header.find("\r\nContent-Range: bytes 2-4/10\r\n"), Bytes::npos);
  const Answer whole = FileAnswer(texts_, file_, {RangeAnswer::Whole}, "text/plain", kFileValidators);
  EXPECT_EQ(whole.body.first, 0);
  EXPECT_EQ(whole.body.end, 10);
  EXPECT_EQ(whole.header, RenderOkHeader(texts_, 10, "text/plain", kFileValidators));
}

}  // namespace
}  // namespace lumivo
