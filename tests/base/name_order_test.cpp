// Names in a file manager's order for a language: the system's collator, digits by
// their value, and a total order however the collator ties.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "base/name_order.h"

namespace lumivo {
namespace {

bool ByteLess(const Text& a, const Text& b) { return a < b; }

// names shuffled, then sorted for locale.
std::vector<Text> Sorted(std::vector<Text> names, const Text& locale, unsigned seed) {
  std::mt19937 shuffle(seed);
  std::shuffle(names.begin(), names.end(), shuffle);
  std::vector<Text> sorted;
  for (const std::size_t at : CollatedOrder(names, locale, ByteLess)) sorted.push_back(names[at]);
  return sorted;
}

struct LocaleCase {
  const char* locale;
  std::vector<Text> expected;  // UTF-8 names in the order the language sorts them
};

// Accented letters beside their base letters, Chinese by pinyin (not by code point:
// 上 U+4E0A, 中 U+4E2D, 北 U+5317, 广 U+5E7F, 成 U+6210, 阿 U+963F), numbers by value.
const LocaleCase kLocaleCases[] = {
    {"de_DE",
     {"Apfel", "\xC3\x84pfel", "Bild 9.jpg", "Bild 10.jpg", "\xC3\x89" "clair", "Eimer", "IMG_2.jpg", "IMG_10.jpg",
      "Ober", "\xC3\x96l", "\xC3\x9C" "ber", "Uhr", "Zebra"}},
    {"zh_CN",
     {"\xE9\x98\xBF\xE9\x87\x8C",          // 阿里 a li
      "\xE5\x8C\x97\xE4\xBA\xAC",          // 北京 bei jing
      "\xE6\x88\x90\xE9\x83\xBD",          // 成都 cheng du
      "\xE7\xAC\xAC" "2\xE7\xAB\xA0",     // 第2章 di 2 zhang
      "\xE7\xAC\xAC" "10\xE7\xAB\xA0",    // 第10章 di 10 zhang
      "\xE5\xB9\xBF\xE5\xB7\x9E",          // 广州 guang zhou
      "\xE4\xB8\x8A\xE6\xB5\xB7",          // 上海 shang hai
      "\xE4\xB8\xAD\xE6\x96\x87"}},        // 中文 zhong wen
};

TEST(NameOrderTest, SortsAsTheLanguageDoesWithNumbersByValue) {
  for (const LocaleCase& c : kLocaleCases) {
    SCOPED_TRACE(c.locale);
    for (unsigned seed = 1; seed <= 3; ++seed) EXPECT_EQ(Sorted(c.expected, c.locale, seed), c.expected);
  }
}

TEST(NameOrderTest, TiesAndNamesThatAreNoTextStillHaveOneOrder) {
  // Case alone, and bytes that are no UTF-8 (a GBK name on Linux): the fallback decides.
  const std::vector<Text> names = {"a", "A", "\xD6\xD0", "\xCE\xC4", "b"};
  const std::vector<Text> first = Sorted(names, "de_DE", 1);
  for (unsigned seed = 2; seed <= 6; ++seed) EXPECT_EQ(Sorted(names, "de_DE", seed), first);
  EXPECT_LT(std::find(first.begin(), first.end(), "A"), std::find(first.begin(), first.end(), "b"));
  EXPECT_LT(std::find(first.begin(), first.end(), "a"), std::find(first.begin(), first.end(), "b"));
}

TEST(NameOrderTest, TheUsersOwnLocaleAndNoNamesWork) {
  EXPECT_TRUE(CollatedOrder({}, "", ByteLess).empty());
  const std::vector<Text> names = {"IMG_10.jpg", "IMG_2.jpg", "a"};
  const std::vector<std::size_t> order = CollatedOrder(names, "", ByteLess);
  ASSERT_EQ(order.size(), 3u);
  // Whatever the machine's language: numbers by value.
  EXPECT_LT(std::find(order.begin(), order.end(), 1u), std::find(order.begin(), order.end(), 0u));
}

}  // namespace
}  // namespace lumivo
