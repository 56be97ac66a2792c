// Code page 936 named explicitly, so the texts read the same on a Windows of any
// language, with GB18030's four-byte forms for what GBK lacks; the characters are
// converted one at a time, so that one that does not convert costs a single '?' and
// the rest stays readable.
#include "base/gbk_convert.h"

#include <windows.h>

#include <climits>

#include "base/four_byte_forms.h"
#include "base/wide_text.h"

namespace lumivo {

namespace {

// The bytes of the GBK character starting at text[i], four for a four-byte form; a
// lead byte at the end stands alone.
std::size_t GbkCharLength(const Text& text, std::size_t i) {
  if (FromFourByteForm(text.data() + i, text.size() - i) != 0) return 4;
  return static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
}

// The UTF-16 units of the character starting at wide[i]; an unpaired surrogate stands alone.
std::size_t WideCharLength(const std::wstring& wide, std::size_t i) {
  const wchar_t c = wide[i];
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) return 2;
  return 1;
}

// One GBK character (or four-byte form) as UTF-16; false when it has none.
bool WidenOne(const char* at, int length, std::wstring& out) {
  std::wstring wide;
  if (!GbkToWideExact(Text(at, static_cast<std::size_t>(length)), wide)) return false;
  out += wide;
  return true;
}

// One UTF-16 character as GBK, or its four-byte form; false when it is no character
// (no look-alike stands in).
bool NarrowOne(const wchar_t* at, int length, Text& out) {
  Text gbk;
  if (!WideToGbkExact(std::wstring(at, static_cast<std::size_t>(length)), gbk)) return false;
  out += gbk;
  return true;
}

// UTF-8 as UTF-16; broken sequences become '?'.
std::wstring Utf8ToWide(const std::string& utf8) {
  std::wstring wide;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 1;
    if (length > utf8.size() - i) length = 1;
    wchar_t unit[2];
    const int got = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data() + i, static_cast<int>(length), unit, 2);
    if (got > 0) {
      wide.append(unit, static_cast<std::size_t>(got));
    } else {
      wide += static_cast<wchar_t>(kUnconvertible);
      length = 1;
      // The bytes of a cut-short character go with it, as far as they continue it.
      while (i + length < utf8.size() && length < 4 && lead >= 0xC2 &&
             (static_cast<unsigned char>(utf8[i + length]) & 0xC0) == 0x80)
        ++length;
    }
    i += length;
  }
  return wide;
}

std::string WideToUtf8(const std::wstring& wide) {
  std::string utf8;
  std::size_t i = 0;
  while (i < wide.size()) {
    const std::size_t length = WideCharLength(wide, i);
    char bytes[8];
    const int got = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data() + i, static_cast<int>(length), bytes,
                                        sizeof(bytes), nullptr, nullptr);
    if (got > 0) {
      utf8.append(bytes, static_cast<std::size_t>(got));
    } else {
      utf8 += kUnconvertible;
    }
    i += length;
  }
  return utf8;
}

}  // namespace

std::wstring GbkToWide(const Text& gbk) {
  std::wstring wide;
  wide.reserve(gbk.size());
  std::size_t i = 0;
  while (i < gbk.size()) {
    const std::size_t length = GbkCharLength(gbk, i);
    // A lead byte without its trail byte is no character.
    const bool cut = static_cast<unsigned char>(gbk[i]) >= 0x80 && length == 1;
    if (cut || !WidenOne(gbk.data() + i, static_cast<int>(length), wide)) wide += static_cast<wchar_t>(kUnconvertible);
    i += length;
  }
  return wide;
}

Text WideToGbk(const std::wstring& wide, bool* exact) {
  Text gbk;
  gbk.reserve(wide.size() * 2);
  bool all = true;
  std::size_t i = 0;
  while (i < wide.size()) {
    const std::size_t length = WideCharLength(wide, i);
    if (!NarrowOne(wide.data() + i, static_cast<int>(length), gbk)) {
      gbk += kUnconvertible;
      all = false;
    }
    i += length;
  }
  if (exact) *exact = all;
  return gbk;
}

std::string GbkToUtf8(const Text& gbk) { return WideToUtf8(GbkToWide(gbk)); }

Text Utf8ToGbk(const std::string& utf8) { return WideToGbk(Utf8ToWide(utf8)); }

}  // namespace lumivo
