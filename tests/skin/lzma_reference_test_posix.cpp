// Our decoder against liblzma: liblzma unpacks every package to its source, and
// our decoder unpacks what liblzma packs, over data that uses every kind of match.
#include <gtest/gtest.h>
#include <lzma.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "skin/format/lzma_decoder.h"
#include "skin/skin.h"
#include "skin/skin_sources.h"

namespace lumivo {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// The package's stream as a .lzma file liblzma reads: properties, an unknown size, the data.
ByteVector AsLzmaFile(const SkinBytes& package) {
  ByteVector file(package.data + 10, package.data + 15);
  file.insert(file.end(), 8, 0xFF);
  file.insert(file.end(), package.data + 15, package.data + package.size);
  return file;
}

bool LibLzmaUnpack(const ByteVector& file, ByteVector& out) {
  lzma_stream strm = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&strm, UINT64_MAX) != LZMA_OK) return false;
  out.assign(4u << 20, 0);
  strm.next_in = file.data();
  strm.avail_in = file.size();
  strm.next_out = out.data();
  strm.avail_out = out.size();
  const lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
  out.resize(out.size() - strm.avail_out);
  lzma_end(&strm);
  return ret == LZMA_STREAM_END;
}

// liblzma's stream for data, properties first, in the form of the packages.
ByteVector LibLzmaPack(const ByteVector& data, std::uint32_t preset) {
  lzma_options_lzma options;
  EXPECT_FALSE(lzma_lzma_preset(&options, preset));
  options.dict_size = 8u << 20;
  lzma_stream strm = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_alone_encoder(&strm, &options), LZMA_OK);
  ByteVector out(data.size() + data.size() / 2 + 4096);
  strm.next_in = data.data();
  strm.avail_in = data.size();
  strm.next_out = out.data();
  strm.avail_out = out.size();
  EXPECT_EQ(lzma_code(&strm, LZMA_FINISH), LZMA_STREAM_END);
  out.resize(out.size() - strm.avail_out);
  lzma_end(&strm);
  ByteVector stream(out.begin(), out.begin() + 5);
  stream.insert(stream.end(), out.begin() + 13, out.end());
  return stream;
}

TEST(SkinLzmaReference, LibLzmaUnpacksEveryPackageToItsSource) {
  for (int n = 1; n <= kSkinCount; ++n) {
    SCOPED_TRACE("skin " + std::to_string(n));
    ByteVector out;
    ASSERT_TRUE(LibLzmaUnpack(AsLzmaFile(SkinTable[n - 1]), out));
    const std::string source = SkinSource(n);
    EXPECT_EQ(std::string(out.begin(), out.end()), source);
  }
}

// Text with repeats near and far, runs, random stretches and a long-distance copy.
ByteVector MixedData(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  ByteVector data;
  const char* words[] = {"skin ", "window ", "button ", "青瓷 ", "#2a7f76 ", "\r\n", "frame = ", "lumivo "};
  while (data.size() < size) {
    switch (random() % 6) {
      case 0:
      case 1: {
        const char* w = words[random() % 8];
        data.insert(data.end(), w, w + std::strlen(w));
        break;
      }
      case 2:
        data.insert(data.end(), 1 + random() % 300, static_cast<std::uint8_t>(random()));
        break;
      case 3:
        for (int i = 0; i < 64; ++i) data.push_back(static_cast<std::uint8_t>(random()));
        break;
      default:
        if (data.size() > 1000) {
          std::size_t from = random() % (data.size() - 500);
          std::size_t length = 5 + random() % 400;
          for (std::size_t i = 0; i < length; ++i) data.push_back(data[from + i]);
        }
        break;
    }
  }
  data.resize(size);
  return data;
}

TEST(SkinLzmaReference, OurDecoderUnpacksWhatLibLzmaPacks) {
  struct Case {
    std::size_t size;
    unsigned seed;
    std::uint32_t preset;
  };
  for (const Case& c : {Case{1, 1, 6}, Case{100, 2, 0}, Case{70000, 3, 6}, Case{600000, 4, 9 | LZMA_PRESET_EXTREME},
                        Case{300000, 5, 1}}) {
    SCOPED_TRACE(c.size);
    const ByteVector data = MixedData(c.size, c.seed);
    const ByteVector stream = LibLzmaPack(data, c.preset);
    ByteVector out;
    ASSERT_TRUE(skin::LzmaUnpack(stream.data(), stream.size(), data.size(), out));
    EXPECT_TRUE(out == data);
    // Asking for more than the stream holds meets its end marker early.
    EXPECT_FALSE(skin::LzmaUnpack(stream.data(), stream.size(), data.size() + 1, out));
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
}  // namespace lumivo
