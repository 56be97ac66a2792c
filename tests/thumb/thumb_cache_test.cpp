// The thumbnail cache alone: its byte bound, least recently used given up first.
#include <gtest/gtest.h>

#include <memory>

#include "thumb/thumb_cache.h"
#include "thumb/thumb_picture.h"

namespace lumivo {
namespace {

std::shared_ptr<const Bytes> Thumb(std::size_t bytes, char fill) { return std::make_shared<const Bytes>(bytes, fill); }

TEST(ThumbCacheTest, HoldsItsBoundAndGivesUpTheLeastRecentlyUsed) {
  constexpr std::size_t kLimit = 100'000;
  ThumbCache cache(kLimit);
  for (int i = 0; i < 9; ++i) cache.Put("k" + std::to_string(i), Thumb(10'000, static_cast<char>('a' + i)));
  ASSERT_NE(cache.Get("k0"), nullptr);  // k0 is now the most recently used
  for (int i = 9; i < 40; ++i) {
    cache.Put("k" + std::to_string(i), Thumb(10'000, 'z'));
    EXPECT_LE(cache.HeldBytes(), kLimit);
    if (i % 2 == 0) {
      ASSERT_NE(cache.Get("k0"), nullptr) << i;  // kept by use
    }
  }
  EXPECT_EQ(cache.Get("k1"), nullptr);
  EXPECT_NE(cache.Get("k39"), nullptr);
  EXPECT_EQ(*cache.Get("k0"), Bytes(10'000, 'a'));
  EXPECT_GE(cache.Count(), 8u);
}

TEST(ThumbCacheTest, KeepsTheFirstOfTwoAndNothingLargerThanItsBound) {
  ThumbCache cache(50'000);
  cache.Put("same", Thumb(100, 'a'));
  cache.Put("same", Thumb(100, 'b'));
  EXPECT_EQ(*cache.Get("same"), Bytes(100, 'a'));
  EXPECT_EQ(cache.Count(), 1u);
  cache.Put("huge", Thumb(60'000, 'h'));
  EXPECT_EQ(cache.Get("huge"), nullptr);
  EXPECT_NE(cache.Get("same"), nullptr);
}

TEST(FitIntoTest, KeepsTheAspectAndNeverEnlarges) {
  struct Case {
    int width, height, wantWidth, wantHeight;
  };
  for (const Case& c : {Case{4000, 3000, 256, 192}, Case{3000, 4000, 192, 256}, Case{100, 50, 100, 50},
                        Case{10000, 10, 256, 1}, Case{257, 257, 256, 256}}) {
    const PictureSize size = FitInto(c.width, c.height, 256);
    EXPECT_EQ(size.width, c.wantWidth) << c.width << "x" << c.height;
    EXPECT_EQ(size.height, c.wantHeight) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace lumivo
