// The QR encoder on its own: the version a text needs, the fixed patterns, the
// format and version information a reader finds first, and the mask choice.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qr/qr_code.h"

namespace lumivo {
namespace {

struct CapacityCase {
  int version;
  int mostBytes;  // level M, byte mode
};

// The standard's capacity table, level M, byte mode.
const CapacityCase kCapacities[] = {{1, 14},   {2, 26},   {3, 42},   {4, 62},   {5, 84},    {6, 106},
                                    {7, 122},  {8, 152},  {9, 180},  {10, 213}, {11, 251},  {15, 412},
                                    {20, 666}, {27, 1125}, {33, 1628}, {39, 2213}, {40, 2331}};

TEST(QrCode, TakesTheSmallestVersionThatHoldsTheText) {
  for (const CapacityCase& c : kCapacities) {
    SCOPED_TRACE("version " + std::to_string(c.version));
    const auto full = EncodeQr(std::string(static_cast<std::size_t>(c.mostBytes), 'a'));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->version, c.version);
    EXPECT_EQ(full->size, 17 + 4 * c.version);
    EXPECT_EQ(full->modules.size(), static_cast<std::size_t>(full->size * full->size));
    if (c.version < 40) {
      const auto more = EncodeQr(std::string(static_cast<std::size_t>(c.mostBytes) + 1, 'a'));
      ASSERT_TRUE(more);
      EXPECT_EQ(more->version, c.version + 1);
    }
  }
  EXPECT_EQ(EncodeQr("")->version, 1);
}

TEST(QrCode, RefusesWhatNoVersionHoldsAndMasksThatDoNotExist) {
  EXPECT_FALSE(EncodeQr(std::string(kQrMostBytes + 1, 'a')));
  EXPECT_FALSE(EncodeQr("http://a/", 8));
  EXPECT_FALSE(EncodeQr("http://a/", -2));
}

// The 15 format bits as the code holds them around the top-left finder.
int FormatBits(const QrCode& code) {
  int bits = 0;
  auto put = [&](int i, int x, int y) { bits |= (code.Dark(x, y) ? 1 : 0) << i; };
  for (int i = 0; i <= 5; ++i) put(i, 8, i);
  put(6, 8, 7);
  put(7, 8, 8);
  put(8, 7, 8);
  for (int i = 9; i < 15; ++i) put(i, 14 - i, 8);
  return bits;
}

TEST(QrCode, FormatInformationNamesLevelMAndTheMask) {
  // The standard's table of format bits for level M, masks 0 to 7.
  const int kLevelM[] = {0x5412, 0x5125, 0x5E7C, 0x5B4B, 0x45F9, 0x40CE, 0x4F97, 0x4AA0};
  for (int mask = 0; mask < 8; ++mask) {
    SCOPED_TRACE("mask " + std::to_string(mask));
    const auto code = EncodeQr("http://192.168.1.23:8080/", mask);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->mask, mask);
    EXPECT_EQ(FormatBits(*code), kLevelM[mask]);
    // The second copy, split between the top-right and the bottom-left finders.
    int copy = 0;
    for (int i = 0; i < 8; ++i) copy |= (code->Dark(code->size - 1 - i, 8) ? 1 : 0) << i;
    for (int i = 8; i < 15; ++i) copy |= (code->Dark(8, code->size - 15 + i) ? 1 : 0) << i;
    EXPECT_EQ(copy, kLevelM[mask]);
    EXPECT_TRUE(code->Dark(8, code->size - 8));
  }
}

TEST(QrCode, VersionInformationFromVersion7) {
  // The standard's version information for versions 7, 10 and 40.
  struct VersionCase {
    int bytes;
    int version;
    int bits;
  };
  for (const VersionCase& c : {VersionCase{122, 7, 0x07C94}, VersionCase{213, 10, 0x0A4D3},
                               VersionCase{2331, 40, 0x28C69}}) {
    const auto code = EncodeQr(std::string(static_cast<std::size_t>(c.bytes), 'x'));
    ASSERT_TRUE(code);
    ASSERT_EQ(code->version, c.version);
    int below = 0, beside = 0;
    for (int i = 0; i < 18; ++i) {
      below |= (code->Dark(i / 3, code->size - 11 + i % 3) ? 1 : 0) << i;
      beside |= (code->Dark(code->size - 11 + i % 3, i / 3) ? 1 : 0) << i;
    }
    EXPECT_EQ(below, c.bits) << "version " << c.version;
    EXPECT_EQ(beside, c.bits) << "version " << c.version;
  }
}

TEST(QrCode, FindersAndTimingPatternsStandWhereReadersLook) {
  const auto code = EncodeQr("http://10.0.0.5:8080/");
  ASSERT_TRUE(code);
  const int n = code->size;
  for (auto [cx, cy] : {std::pair{3, 3}, std::pair{n - 4, 3}, std::pair{3, n - 4}}) {
    for (int dy = -4; dy <= 4; ++dy) {
      for (int dx = -4; dx <= 4; ++dx) {
        const int ring = std::max(std::abs(dx), std::abs(dy));
        EXPECT_EQ(code->Dark(cx + dx, cy + dy), ring != 2 && ring != 4) << cx + dx << "," << cy + dy;
      }
    }
  }
  for (int i = 8; i < n - 8; ++i) {
    EXPECT_EQ(code->Dark(i, 6), i % 2 == 0);
    EXPECT_EQ(code->Dark(6, i), i % 2 == 0);
  }
  // Outside the code lies the quiet zone.
  EXPECT_FALSE(code->Dark(-1, 0));
  EXPECT_FALSE(code->Dark(0, n));
}

TEST(QrCode, ChoosesTheMaskWithTheLowestPenalty) {
  for (const char* text : {"http://192.168.1.23/", "http://172.16.0.1:32767/docs/", "", "aaaaaaaaaaaaaaaaaaaaaaaaaa"}) {
    SCOPED_TRACE(text);
    const auto chosen = EncodeQr(text);
    ASSERT_TRUE(chosen);
    for (int mask = 0; mask < 8; ++mask) {
      const auto other = EncodeQr(text, mask);
      EXPECT_LE(QrPenalty(*chosen), QrPenalty(*other)) << "mask " << mask;
      if (mask == chosen->mask) {
        EXPECT_EQ(other->modules, chosen->modules);
      }
    }
  }
}

TEST(QrCode, PenaltyCountsRunsBlocksFinderLikePatternsAndBalance) {
  // All light, 21 a side: each of 42 lines is one run of 21 (3 + 16), 400 blocks of
  // 2 x 2, no finder-like pattern, and the dark share 50 % away from half (90).
  QrCode light{1, 0, 21, std::vector<std::uint8_t>(21 * 21, 0)};
  EXPECT_EQ(QrPenalty(light), 42 * 19 + 400 * 3 + 90);
  // A checkerboard: no runs, no blocks, an even balance; no pattern either.
  QrCode board = light;
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x) board.modules[static_cast<std::size_t>(y * 21 + x)] = (x + y) % 2;
  EXPECT_EQ(QrPenalty(board), 0);
  // One dark 1:1:3:1:1 in the top row, light on both sides: two patterns (80); that
  // row's one run of 21 (19) becomes runs of 4 and 10 light (8); each of the five
  // columns it touches a run of 20 (18, one less); the eight blocks along it go (-24).
  QrCode finder = light;
  for (int x : {4, 6, 7, 8, 10}) finder.modules[static_cast<std::size_t>(x)] = 1;
  EXPECT_EQ(QrPenalty(finder) - QrPenalty(light), 80 + (8 - 19) - 5 - 24);
}

}  // namespace
}  // namespace lumivo
