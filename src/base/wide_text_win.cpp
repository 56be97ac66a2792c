#include "base/wide_text.h"

#include <windows.h>

#include <algorithm>
#include <climits>

#include "base/four_byte_forms.h"

namespace lumivo {
namespace {

constexpr UINT kGbkCodePage = 936;
constexpr char32_t kFirstPlaneCharacter = 0x10000;

// text[from, to) converted with code page 936 and appended to wide; false when it is not GBK.
bool AppendGbkRun(const Text& text, std::size_t from, std::size_t to, std::wstring& wide) {
  if (from == to) return true;
  if (to - from > static_cast<std::size_t>(INT_MAX)) return false;
  const int size = static_cast<int>(to - from);
  const int needed = MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, text.data() + from, size, nullptr, 0);
  if (needed <= 0) return false;
  const std::size_t at = wide.size();
  wide.resize(at + static_cast<std::size_t>(needed));
  return MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, text.data() + from, size, wide.data() + at, needed) ==
         needed;
}

// wide[from, to) converted with code page 936 and appended to gbk; false when a
// character there has no GBK form.
bool AppendNarrowRun(const std::wstring& wide, std::size_t from, std::size_t to, Text& gbk) {
  if (from == to) return true;
  if (to - from > static_cast<std::size_t>(INT_MAX / 2)) return false;
  const int size = static_cast<int>(to - from);
  BOOL usedDefault = FALSE;
  const int needed = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data() + from, size, nullptr, 0,
                                         nullptr, &usedDefault);
  if (needed <= 0 || usedDefault) return false;
  const std::size_t at = gbk.size();
  gbk.resize(at + static_cast<std::size_t>(needed));
  return WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data() + from, size, gbk.data() + at, needed,
                             nullptr, &usedDefault) == needed &&
         !usedDefault;
}

}  // namespace

bool GbkToWideExact(const Text& gbk, std::wstring& wide) {
  wide.clear();
  // Runs of GBK go to the system whole; a four-byte form (a lead byte and a digit,
  // which no GBK pair is) comes from GB18030's table.
  std::size_t run = 0;
  std::size_t at = 0;
  while (at < gbk.size()) {
    const char32_t cp = FromFourByteForm(gbk.data() + at, gbk.size() - at);
    if (cp == 0) {
      at += static_cast<unsigned char>(gbk[at]) >= 0x80 ? 2 : 1;
      continue;
    }
    if (!AppendGbkRun(gbk, run, at, wide)) return false;
    if (cp < kFirstPlaneCharacter) {
      wide += static_cast<wchar_t>(cp);
    } else {
      wide += static_cast<wchar_t>(0xD800 + ((cp - kFirstPlaneCharacter) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((cp - kFirstPlaneCharacter) & 0x3FF));
    }
    at += 4;
    run = at;
  }
  return AppendGbkRun(gbk, run, std::min(at, gbk.size()), wide);
}

bool WideToGbkExact(const std::wstring& wide, Text& gbk) {
  gbk.clear();
  if (AppendNarrowRun(wide, 0, wide.size(), gbk)) return true;
  // Some character has no GBK form: one character at a time.
  gbk.clear();
  for (std::size_t at = 0; at < wide.size();) {
    const bool pair = wide[at] >= 0xD800 && wide[at] <= 0xDBFF && at + 1 < wide.size() && wide[at + 1] >= 0xDC00 &&
                      wide[at + 1] <= 0xDFFF;
    const std::size_t length = pair ? 2 : 1;
    if (!AppendNarrowRun(wide, at, at + length, gbk)) {
      const char32_t cp = pair ? kFirstPlaneCharacter + ((static_cast<char32_t>(wide[at]) - 0xD800) << 10) +
                                     (static_cast<char32_t>(wide[at + 1]) - 0xDC00)
                               : static_cast<char32_t>(wide[at]);
      const std::string form = FourByteForm(cp);
      if (form.empty()) return false;
      gbk += form;
    }
    at += length;
  }
  return true;
}

}  // namespace lumivo
