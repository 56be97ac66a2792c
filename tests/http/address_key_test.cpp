// The private address's key: how it is drawn and how a target is judged against it.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "http/address_key.h"

namespace lumivo {
namespace {

TEST(AddressKey, KeysHoldSixtyFourBitsOrMoreInCharactersNoOneMistakes) {
  EXPECT_GE(kAddressKeyLength * std::log2(static_cast<double>(kAddressKeyAlphabetSize)), 64.0);
  // Digits and lower-case letters, without those read as one another.
  for (const char c : Text(kAddressKeyAlphabet)) {
    EXPECT_TRUE((c >= '2' && c <= '9') || (c >= 'a' && c <= 'z')) << c;
    EXPECT_EQ(Text("01ilo").find(c), Text::npos) << c;
  }
  std::set<Text> keys;
  std::set<char> seen;
  for (int n = 0; n < 200; ++n) {
    const std::optional<Text> key = NewAddressKey();
    ASSERT_TRUE(key);
    ASSERT_EQ(key->size(), kAddressKeyLength);
    for (const char c : *key) {
      ASSERT_NE(Text(kAddressKeyAlphabet).find(c), Text::npos) << *key;
      seen.insert(c);
    }
    keys.insert(*key);
  }
  EXPECT_EQ(keys.size(), 200u);
  // 3200 draws leave no character of 31 out unless the drawing is broken.
  EXPECT_EQ(seen.size(), kAddressKeyAlphabetSize);
}

TEST(AddressKey, OnlyTargetsUnderTheWholeKeyAndItsSlashGetIn) {
  const Text key = "k7m2xq9vd3hnpr4t";
  const struct {
    Text target;
    KeyPlace place;
  } cases[] = {
      {"/", KeyPlace::Outside},
      {"", KeyPlace::Outside},
      {"/page.htm", KeyPlace::Outside},
      {"/k7m2xq9vd3hnpr4", KeyPlace::Outside},            // the key but its last character
      {"/k7m2xq9vd3hnpr4/", KeyPlace::Outside},
      {"/k7m2xq9vd3hnpr4tx/", KeyPlace::Outside},         // a longer segment it begins
      {"/k7m2xq9vd3hnpr4t.htm", KeyPlace::Outside},
      {"/K7M2XQ9VD3HNPR4T/", KeyPlace::Outside},          // case counts
      {"/k7m2xq9vd3hnpr5t/", KeyPlace::Outside},
      {"k7m2xq9vd3hnpr4t/", KeyPlace::Outside},           // no leading slash
      {"//k7m2xq9vd3hnpr4t/", KeyPlace::Outside},
      {"/%6B7m2xq9vd3hnpr4t/", KeyPlace::Outside},        // the key is never decoded
      {"/k7m2xq9vd3hnpr4t", KeyPlace::Bare},
      {"/k7m2xq9vd3hnpr4t/", KeyPlace::Inside},
      {"/k7m2xq9vd3hnpr4t/a/b.txt", KeyPlace::Inside},
  };
  for (const auto& c : cases) EXPECT_EQ(PlaceOfKey(c.target, key), c.place) << c.target;
  // A key that could not be made lets nothing in.
  EXPECT_EQ(PlaceOfKey("/", ""), KeyPlace::Outside);
  EXPECT_EQ(PlaceOfKey("//", ""), KeyPlace::Outside);
}

}  // namespace
}  // namespace lumivo
