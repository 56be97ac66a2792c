// Names in the user's order on Windows: CompareStringEx with digits as numbers, as
// Explorer sorts, on each name's UTF-16 made once.
#include "base/name_order.h"

#include <windows.h>

#include <algorithm>
#include <numeric>
#include <string>

namespace lumivo {
namespace {

constexpr DWORD kCompareFlags = SORT_DIGITSASNUMBERS | LINGUISTIC_IGNORECASE;

// name as UTF-16; bytes that are no UTF-8 become U+FFFD, as the conversion does them.
std::wstring WideOf(const Text& name) {
  if (name.empty()) return std::wstring();
  const int size = static_cast<int>(name.size());
  const int needed = MultiByteToWideChar(CP_UTF8, 0, name.data(), size, nullptr, 0);
  if (needed <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, name.data(), size, wide.data(), needed) != needed) return std::wstring();
  return wide;
}

// "zh-CN" of "zh_CN" (and of "zh_CN.UTF-8"): the name form Windows takes.
std::wstring LocaleName(const Text& locale) {
  Text name = locale.substr(0, locale.find_first_of(".@"));
  std::replace(name.begin(), name.end(), '_', '-');
  return WideOf(name);
}

}  // namespace

std::vector<std::size_t> CollatedOrder(const std::vector<Text>& names, const Text& locale, NameLess fallback) {
  std::vector<std::size_t> order(names.size());
  std::iota(order.begin(), order.end(), 0);
  const std::wstring localeName = LocaleName(locale);
  const wchar_t* localeId = locale.empty() ? LOCALE_NAME_USER_DEFAULT : localeName.c_str();
  // A locale or a flag the system does not know fails every comparison alike.
  if (CompareStringEx(localeId, kCompareFlags, L"a", 1, L"b", 1, nullptr, nullptr, 0) == 0) {
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return fallback(names[a], names[b]); });
    return order;
  }
  std::vector<std::wstring> wide;
  wide.reserve(names.size());
  for (const Text& name : names) wide.push_back(WideOf(name));
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int result = CompareStringEx(localeId, kCompareFlags, wide[a].data(), static_cast<int>(wide[a].size()),
                                       wide[b].data(), static_cast<int>(wide[b].size()), nullptr, nullptr, 0);
    if (result == CSTR_LESS_THAN) return true;
    if (result == CSTR_GREATER_THAN) return false;
    return fallback(names[a], names[b]);
  });
  return order;
}

}  // namespace lumivo
