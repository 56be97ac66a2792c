// Reading the resumable upload protocol's header values.
#include <gtest/gtest.h>

#include <set>

#include "upload/tus_protocol.h"

namespace lumivo {
namespace {

// Adds the given header lines after a fixed PATCH request line and Host header, then appends the
// blank line that ends the head; headerLines must end in CRLF or be empty.
HttpRequest RequestWith(const Text& headerLines) {
  return ParseRequest("PATCH /f/?upload=x HTTP/1.1\r\nHost: a\r\n" + headerLines + "\r\n");
}

TEST(TusProtocolTest, ReadsLengthsAndOffsetsAsPlainDecimalNumbers) {
  const struct {
    Text value;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"0", 0},
      {"1048576", 1048576},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+5", std::nullopt},
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
  };
  // TusNumber takes only unsigned decimal digits that fit in int64: INT64_MAX parses, one more
  // returns nullopt, and empty text, signs, inner spaces, hex and exponent forms are all refused.
  for (const auto& c : cases) EXPECT_EQ(TusNumber(c.value), c.expected) << c.value;
}

TEST(TusProtocolTest, AHeaderCountsOnlyWhenItComesOnce) {
  // The lookup name is lower case yet matches a header written in any case, spaces and tabs around
  // the value are trimmed, and a header sent twice yields nullopt rather than either value.
  EXPECT_EQ(SingleHeaderValue(RequestWith("Upload-Length:  12 \t\r\n"), "upload-length"), Text("12"));
  EXPECT_EQ(SingleHeaderValue(RequestWith("upload-length: 12\r\n"), "upload-length"), Text("12"));
  EXPECT_EQ(SingleHeaderValue(RequestWith("Upload-Length: 12\r\nUpload-Length: 13\r\n"), "upload-length"),
            std::nullopt);
  EXPECT_EQ(SingleHeaderValue(RequestWith(""), "upload-length"), std::nullopt);
}

TEST(TusProtocolTest, TellsTheVersionAndThePatchBodyType) {
  // IsTusRequest only needs a header named exactly Tus-Resumable. SpeaksTusVersion also needs its
  // value to be 1.0.0, and a name with a prefix does not count.
  EXPECT_TRUE(IsTusRequest(RequestWith("Tus-Resumable: 0.2.2\r\n")));
  EXPECT_FALSE(SpeaksTusVersion(RequestWith("Tus-Resumable: 0.2.2\r\n")));
  EXPECT_TRUE(SpeaksTusVersion(RequestWith("Tus-Resumable: 1.0.0\r\n")));
  EXPECT_FALSE(IsTusRequest(RequestWith("X-Tus-Resumable: 1.0.0\r\n")));

  // The media type is compared without regard to case and anything after a semicolon is ignored,
  // but a longer type that merely starts with the same text must not match.
  const struct {
    Text lines;
    bool expected;
  } types[] = {
      {"Content-Type: application/offset+octet-stream\r\n", true},
      {"Content-Type: Application/Offset+Octet-Stream\r\n", true},
      {"Content-Type: application/offset+octet-stream; charset=x\r\n", true},
      {"Content-Type: application/octet-stream\r\n", false},
      {"Content-Type: application/offset+octet-streamx\r\n", false},
      {"", false},
  };
  for (const auto& c : types) EXPECT_EQ(HasTusPatchType(RequestWith(c.lines)), c.expected) << c.lines;
}

TEST(TusProtocolTest, DecodesBase64WithAndWithoutPadding) {
  // Padding is optional. A single leftover symbol cannot hold a whole byte, so it fails, as do
  // characters outside the alphabet and embedded spaces.
  EXPECT_EQ(Base64Decode(""), Bytes());
  EXPECT_EQ(Base64Decode("YQ=="), Bytes("a"));
  EXPECT_EQ(Base64Decode("YQ"), Bytes("a"));
  EXPECT_EQ(Base64Decode("YWI="), Bytes("ab"));
  EXPECT_EQ(Base64Decode("YWJj"), Bytes("abc"));
  EXPECT_EQ(Base64Decode("5Zu+54mHLmpwZw=="), Bytes("\xE5\x9B\xBE\xE7\x89\x87.jpg"));  // 图片.jpg
  EXPECT_EQ(Base64Decode("/+8="), Bytes("\xFF\xEF"));
  EXPECT_EQ(Base64Decode("Y"), std::nullopt);
  EXPECT_EQ(Base64Decode("Y!=="), std::nullopt);
  EXPECT_EQ(Base64Decode("YW Jj"), std::nullopt);
}

TEST(TusProtocolTest, FindsTheFileNameInTheMetadata) {
  // Pairs are split at commas into a key and a base64 value. A key must match whole ("name" finds
  // nothing), a bare key gives empty bytes, and a value that will not decode gives nullopt.
  const Text metadata = "filetype aW1hZ2UvanBlZw==,filename cGhvdG8uanBn, is_confidential";
  EXPECT_EQ(TusMetadataValue(metadata, "filename"), Bytes("photo.jpg"));
  EXPECT_EQ(TusMetadataValue(metadata, "filetype"), Bytes("image/jpeg"));
  EXPECT_EQ(TusMetadataValue(metadata, "is_confidential"), Bytes());
  EXPECT_EQ(TusMetadataValue(metadata, "name"), std::nullopt);
  EXPECT_EQ(TusMetadataValue("filename ***", "filename"), std::nullopt);
  EXPECT_EQ(TusMetadataValue("", "filename"), std::nullopt);
}

TEST(TusProtocolTest, IdsAreLongRandomAndCheckedByForm) {
  std::set<Text> seen;
  // Each of 64 fresh IDs must be 32 characters and pass the form check, and the set must end with
  // 64 distinct entries.
  for (int i = 0; i < 64; ++i) {
    const Text id = NewTusId();
    ASSERT_EQ(id.size(), 32u);
    EXPECT_TRUE(IsTusIdForm(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 64u);
  EXPECT_FALSE(IsTusIdForm(""));
  // Upper-case letters are refused, and so is any length other than 32.
  EXPECT_FALSE(IsTusIdForm(Text(32, 'A')));
  EXPECT_FALSE(IsTusIdForm(Text(31, 'a')));
  EXPECT_FALSE(IsTusIdForm(Text(33, 'a')));
  EXPECT_TRUE(IsTusIdForm(Text(32, 'a')));
}

}  // namespace
}  // namespace lumivo
