// The archive's bytes: the checksum, and the records a reader finds through the end
// records, with and without ZIP64. Real unpackers read whole archives in
// tests/system/gallery_test.sh.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "http/saving.h"
#include "zip/crc32.h"
#include "zip/zip_writer.h"

namespace lumivo {
namespace {

std::uint64_t Le(const Bytes& bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

std::uint32_t Crc(const Text& text) { return Crc32Update(0, text.data(), text.size()); }

TEST(Crc32Test, KnownValuesAndPiecesAddUp) {
  EXPECT_EQ(Crc(""), 0u);
  EXPECT_EQ(Crc("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
  Text data;
  for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 37 % 256);
  // Any split, at or off the 8-byte steps, gives the whole's value.
  for (const std::size_t cut : {0u, 1u, 7u, 8u, 9u, 500u, 999u, 1000u}) {
    const std::uint32_t first = Crc32Update(0, data.data(), cut);
    EXPECT_EQ(Crc32Update(first, data.data() + cut, data.size() - cut), Crc(data)) << cut;
  }
}

// An archive's entries as its central directory lists them, each checked against the
// local header its offset points to.
struct Listed {
  std::uint64_t entries = 0;
  bool zip64 = false;
  std::vector<std::string> names;
};

Listed ReadCentral(const Bytes& zip) {
  Listed listed;
  const std::size_t end = zip.size() - 22;
  EXPECT_EQ(Le(zip, end, 4), 0x06054b50u);
  std::uint64_t count = Le(zip, end + 10, 2);
  std::uint64_t start = Le(zip, end + 16, 4);
  if (count == 0xFFFF || start == 0xFFFFFFFFu) {
    listed.zip64 = true;
    const std::size_t locator = end - 20;
    EXPECT_EQ(Le(zip, locator, 4), 0x07064b50u);
    const std::size_t record = static_cast<std::size_t>(Le(zip, locator + 8, 8));
    EXPECT_EQ(Le(zip, record, 4), 0x06064b50u);
    count = Le(zip, record + 32, 8);
    start = Le(zip, record + 48, 8);
  }
  listed.entries = count;
  std::size_t at = static_cast<std::size_t>(start);
  for (std::uint64_t n = 0; n < count; ++n) {
    EXPECT_EQ(Le(zip, at, 4), 0x02014b50u);
    EXPECT_EQ(Le(zip, at + 8, 2) & (1u << 11), 1u << 11);  // UTF-8 names
    EXPECT_EQ(Le(zip, at + 10, 2), 0u);                      // stored
    const std::size_t nameLength = Le(zip, at + 28, 2);
    const std::size_t extraLength = Le(zip, at + 30, 2);
    const std::size_t local = Le(zip, at + 42, 4);
    EXPECT_EQ(Le(zip, local, 4), 0x04034b50u);
    listed.names.push_back(zip.substr(at + 46, nameLength));
    EXPECT_EQ(zip.substr(local + 30, nameLength), listed.names.back());
    at += 46 + nameLength + extraLength + Le(zip, at + 32, 2);
  }
  return listed;
}

TEST(ZipWriterTest, FilesAndFoldersAreFoundThroughTheCentralDirectory) {
  ZipWriter writer;
  Bytes zip = writer.AddFolder("\xE7\x9B\xB8\xE5\x86\x8C/", 1700000000);
  zip += writer.StartFile("\xE7\x9B\xB8\xE5\x86\x8C/a.txt", 9, 1700000000);
  const Text data = "123456789";
  writer.AddData(data.data(), 4);
  writer.AddData(data.data() + 4, 5);
  zip += data;
  const Bytes descriptor = writer.EndFile();
  EXPECT_EQ(descriptor.size(), 16u);  // signature, CRC and two 4-byte sizes
  EXPECT_EQ(Le(descriptor, 4, 4), 0xCBF43926u);
  zip += descriptor;
  zip += writer.Finish();
  EXPECT_EQ(writer.Offset(), static_cast<std::int64_t>(zip.size()));
  const Listed listed = ReadCentral(zip);
  EXPECT_FALSE(listed.zip64);
  EXPECT_EQ(listed.names, (std::vector<std::string>{"\xE7\x9B\xB8\xE5\x86\x8C/", "\xE7\x9B\xB8\xE5\x86\x8C/a.txt"}));
}

TEST(ZipWriterTest, MoreThan65535EntriesTakeTheZip64EndRecords) {
  // One entry short of the 2-byte count's limit still fits it; past it the ZIP64 records carry it.
  for (const std::uint64_t count : {65534u, 70000u}) {
    ZipWriter writer;
    Bytes zip;
    for (std::uint64_t n = 0; n < count; ++n) {
      zip += writer.StartFile("f" + std::to_string(n), 0, 0);
      zip += writer.EndFile();
    }
    zip += writer.Finish();
    const Listed listed = ReadCentral(zip);
    EXPECT_EQ(listed.zip64, count > 65535) << count;
    EXPECT_EQ(listed.entries, count);
    ASSERT_EQ(listed.names.size(), count);
    EXPECT_EQ(listed.names.back(), "f" + std::to_string(count - 1));
  }
}

TEST(ZipWriterTest, AFileOf4GiBOrMoreAnnouncesEightByteSizes) {
  ZipWriter writer;
  const Bytes header = writer.StartFile("big", 0x100000000LL, 0);
  EXPECT_EQ(Le(header, 4, 2), 45u);            // version 4.5 needed
  EXPECT_EQ(Le(header, 18, 4), 0xFFFFFFFFu);   // sizes in the ZIP64 field
  EXPECT_NE(header.find(Text("\x01\x00\x10\x00", 4)), Text::npos);
  // The descriptor then carries 8-byte sizes.
  EXPECT_EQ(writer.EndFile().size(), 24u);
  ZipWriter small;
  EXPECT_EQ(Le(small.StartFile("small", 0xFFFFFFFELL, 0), 18, 4), 0u);
}

TEST(ZipWriterTest, NamesAreUtf8WithoutBackslashes) {
  const std::pair<Text, Text> cases[] = {
      {"plain.jpg", "plain.jpg"},
      {"\xE4\xB8\xAD\xE6\x96\x87.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt"},
      {"\xD6\xD0\xCE\xC4.txt", "____.txt"},  // GBK bytes, no UTF-8
      {"a\\b", "a_b"},
      {"\xF0\x9F\x93\xB7", "\xF0\x9F\x93\xB7"},
  };
  for (const auto& [name, inArchive] : cases) EXPECT_EQ(SavedName(name), inArchive);
}

}  // namespace
}  // namespace lumivo
