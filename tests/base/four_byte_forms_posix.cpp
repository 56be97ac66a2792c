// The four-byte forms agree with glibc's GB18030 wherever both write a character in
// four bytes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "base/four_byte_forms.h"

namespace lumivo {
namespace {

// cp as glibc's GB18030 writes it; empty when it cannot.
std::string GlibcForm(iconv_t cd, char32_t cp) {
  char32_t in[1] = {cp};
  char* from = reinterpret_cast<char*>(in);
  std::size_t fromLeft = sizeof(in);
  char out[8];
  char* to = out;
  std::size_t toLeft = sizeof(out);
  if (iconv(cd, &from, &fromLeft, &to, &toLeft) == static_cast<std::size_t>(-1)) return std::string();
  return std::string(out, sizeof(out) - toLeft);
}

TEST(FourByteFormsTest, AgreeWithGlibc) {
  iconv_t cd = iconv_open("GB18030", "UTF-32LE");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int compared = 0;
  for (char32_t cp = 0x80; cp <= 0x10FFFF; cp += cp < 0x10000 ? 1 : 61) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string glibc = GlibcForm(cd, cp);
    const std::string ours = FourByteForm(cp);
    if (glibc.size() != 4 || ours.empty()) continue;
    ++compared;
    ASSERT_EQ(ours, glibc) << std::hex << static_cast<unsigned>(cp);
  }
  iconv_close(cd);
  EXPECT_GT(compared, 39000);
}

}  // namespace
}  // namespace lumivo
