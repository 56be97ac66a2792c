// The 33 packages the executable carries: their outer form, and that our own
// decoder unpacks each to its source; broken packages are refused without harm.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "skin/format/lzma_decoder.h"
#include "skin/format/skin_format.h"
#include "skin/format/skin_package.h"
#include "skin/skin.h"
#include "skin/skin_sources.h"

namespace lumivo {
namespace {

using skin::UnpackPackage;

// Copies package number (counted from 1) out of SkinTable, whose index starts at 0; there is no
// range check, so callers pass 1 to kSkinCount.
std::vector<std::uint8_t> Package(int number) {
  const SkinBytes& p = SkinTable[number - 1];
  return std::vector<std::uint8_t>(p.data, p.data + p.size);
}

// Each package is laid out as six bytes of magic and version, a four-byte little-endian unpacked
// size at 6 to 9, five property bytes at 10 to 14, and the coded stream from 15.
TEST(SkinPackages, EveryPackageHasTheOuterFormAndUnpacksToItsSource) {
  const std::uint8_t head[] = {'.', 'S', 'K', 'N', 0x00, 0x03};
  const std::uint8_t properties[] = {0x5D, 0x00, 0x00, 0x80, 0x00};
  for (int n = 1; n <= kSkinCount; ++n) {
    SCOPED_TRACE("skin " + std::to_string(n));
    const std::vector<std::uint8_t> package = Package(n);
    const std::string source = SkinSource(n);
    ASSERT_FALSE(source.empty());
    // Sixteen bytes at least: the fixed fifteen plus some of the stream, so the reads up to index
    // 14 stay inside.
    ASSERT_GT(package.size(), 15u);
    EXPECT_EQ(std::memcmp(package.data(), head, sizeof head), 0);
    // Little-endian: bytes 10 27 00 00 give 0x2710, that is 10000; the top byte is cast first so
    // the shift by 24 cannot overflow an int.
    const std::uint32_t size = package[6] | package[7] << 8 | package[8] << 16 | static_cast<std::uint32_t>(package[9]) << 24;
    EXPECT_EQ(size, source.size());
    EXPECT_EQ(std::memcmp(package.data() + 10, properties, sizeof properties), 0);

    std::vector<std::uint8_t> unpacked;
    ASSERT_TRUE(UnpackPackage(package.data(), package.size(), unpacked));
    EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), source);
  }
}

TEST(SkinPackages, AnotherNumberGivesNoBytesAndPackageNineIsACopyOfItsTableEntry) {
  // Numbers outside 1 to 33 give an empty result, whether zero, negative or too large.
  for (int n : {0, 34, -1, -9, 1000}) EXPECT_TRUE(SkinPackage(n).empty()) << n;
  const Bytes nine = SkinPackage(kWindowSkin);
  ASSERT_EQ(nine.size(), SkinTable[kWindowSkin - 1].size);
  EXPECT_EQ(std::memcmp(nine.data(), SkinTable[kWindowSkin - 1].data, nine.size()), 0);
}

// A package changed in one way, and whether it must still unpack.
struct Damage {
  const char* what;
  void (*apply)(std::vector<std::uint8_t>&);
};

TEST(SkinPackages, ABrokenPackageIsRefusedWithNothingUnpacked) {
  // Each change either cuts the package short or alters one byte of the header, properties or
  // stream, all on a copy of package nine.
  const Damage damages[] = {
      {"empty", [](auto& p) { p.clear(); }},
      {"header only", [](auto& p) { p.resize(10); }},
      {"properties only", [](auto& p) { p.resize(15); }},
      {"cut in half", [](auto& p) { p.resize(p.size() / 2); }},
      {"cut by 12 bytes", [](auto& p) { p.resize(p.size() - 12); }},
      {"other magic", [](auto& p) { p[1] = 'X'; }},
      {"other version", [](auto& p) { p[5] = 0x04; }},
      {"other properties", [](auto& p) { p[10] = 0x5E; }},
      {"other dictionary", [](auto& p) { p[13] = 0x40; }},
      {"size larger than the stream", [](auto& p) { p[7] = static_cast<std::uint8_t>(p[7] + 1); }},
      {"size beyond any skin", [](auto& p) { p[9] = 0x7F; }},
      {"range coder's first byte set", [](auto& p) { p[15] = 0x01; }},
  };
  for (const Damage& damage : damages) {
    std::vector<std::uint8_t> package = Package(kWindowSkin);
    damage.apply(package);
    // Filled beforehand with seven bytes so the test can see that a refusal clears what was
    // already there.
    std::vector<std::uint8_t> out(7, 0xAA);
    // An empty vector's data() is passed as nullptr so the empty case reaches the decoder as a
    // null pointer with length zero.
    EXPECT_FALSE(UnpackPackage(package.empty() ? nullptr : package.data(), package.size(), out)) << damage.what;
    EXPECT_TRUE(out.empty()) << damage.what;
  }
}

// Random flips and cuts: whatever the decoder does, it must either give exactly the declared size
// or refuse with nothing out.
TEST(SkinPackages, FlippedBytesNeverReadOrWriteOutOfBounds) {
  // Each damaged copy lives in a buffer of exactly its size, so the sanitizers see any overrun.
  std::mt19937 random(20261212);
  const std::vector<std::uint8_t> original = Package(kWindowSkin);
  std::uint32_t unpacked = 0;
  ASSERT_TRUE(skin::PackageUnpackedSize(original.data(), original.size(), unpacked));
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> package = original;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < flips; ++f) {
      // Only bytes from 15 on are flipped, so the header and properties, and with them the
      // declared size, stay intact.
      std::size_t at = 15 + random() % (package.size() - 15);
      package[at] = static_cast<std::uint8_t>(package[at] ^ (1u << (random() % 8)));
    }
    // In one round of three the package is cut to 15 up to size minus one bytes, always shorter
    // but never into the properties.
    if (random() % 3 == 0) package.resize(15 + random() % (package.size() - 15));
    std::vector<std::uint8_t> out;
    if (UnpackPackage(package.data(), package.size(), out)) {
      EXPECT_EQ(out.size(), unpacked);
    } else {
      EXPECT_TRUE(out.empty());
      ++refused;
    }
  }
  // At least one of the 3000 damaged packages must have been refused, or the damage would not be
  // reaching the decoder.
  EXPECT_GT(refused, 0);
}

TEST(SkinPackages, TheDecoderRefusesPropertiesOutOfRange) {
  const std::vector<std::uint8_t> package = Package(kWindowSkin);
  // The stream starts at the properties, offset 10, since LzmaUnpack takes the properties and
  // coded data together.
  std::vector<std::uint8_t> stream(package.begin() + 10, package.end());
  std::vector<std::uint8_t> out;
  // Asking for only the first 40 bytes succeeds, so a shorter wanted size than the package's is
  // allowed.
  ASSERT_TRUE(skin::LzmaUnpack(stream.data(), stream.size(), 40, out));
  EXPECT_EQ(out.size(), 40u);
  stream[0] = 225;  // lc, lp and pb together past their ranges
  EXPECT_FALSE(skin::LzmaUnpack(stream.data(), stream.size(), 40, out));
  // One byte over kLargestUnpacked is refused even with good properties.
  EXPECT_FALSE(skin::LzmaUnpack(stream.data(), stream.size(), skin::kLargestUnpacked + 1, out));
  EXPECT_FALSE(skin::LzmaUnpack(nullptr, 0, 0, out));
}

}  // namespace
}  // namespace lumivo
