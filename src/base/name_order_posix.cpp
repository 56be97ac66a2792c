// Names in the user's order on Linux: ICU's collator for the locale the environment
// names, with numeric collation on, compared through sort keys made once per name.
#include "base/name_order.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>

namespace lumivo {
namespace {

constexpr UChar32 kReplacementCharacter = 0xFFFD;

struct CollatorClose {
  void operator()(UCollator* collator) const { ucol_close(collator); }
};
using Collator = std::unique_ptr<UCollator, CollatorClose>;

// The collation locale the environment gives, as the C library reads it: LC_ALL,
// then LC_COLLATE, then LANG; "de_DE" of "de_DE.UTF-8@euro". Empty (ICU's root
// order) for none, "C" and "POSIX".
std::string EnvironmentLocale() {
  for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string locale = value;
    locale = locale.substr(0, locale.find_first_of(".@"));
    return locale == "C" || locale == "POSIX" ? std::string() : locale;
  }
  return std::string();
}

// name as UTF-16, bytes that are no UTF-8 as U+FFFD; false when ICU cannot convert it.
bool Utf16Of(const Text& name, std::u16string& out) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  out.assign(name.size() + 1, u'\0');  // UTF-16 never takes more units than UTF-8 takes bytes
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                       name.data(), static_cast<int32_t>(name.size()), kReplacementCharacter, nullptr, &status);
  if (U_FAILURE(status)) return false;
  out.resize(static_cast<std::size_t>(length));
  return true;
}

// The sort key of name, whose byte order is the collator's order; empty when none.
std::string SortKey(const UCollator* collator, const Text& name) {
  std::u16string wide;
  if (!Utf16Of(name, wide)) return std::string();
  const auto* units = reinterpret_cast<const UChar*>(wide.data());
  const auto count = static_cast<int32_t>(wide.size());
  std::string key(name.size() * 4 + 16, '\0');
  int32_t needed = ucol_getSortKey(collator, units, count, reinterpret_cast<uint8_t*>(key.data()),
                                   static_cast<int32_t>(key.size()));
  if (needed > static_cast<int32_t>(key.size())) {
    key.assign(static_cast<std::size_t>(needed), '\0');
    needed = ucol_getSortKey(collator, units, count, reinterpret_cast<uint8_t*>(key.data()), needed);
  }
  key.resize(needed > 0 ? static_cast<std::size_t>(needed) : 0);
  return key;
}

}  // namespace

std::vector<std::size_t> CollatedOrder(const std::vector<Text>& names, const Text& locale, NameLess fallback) {
  std::vector<std::size_t> order(names.size());
  std::iota(order.begin(), order.end(), 0);
  const std::string wanted = locale.empty() ? EnvironmentLocale() : locale;
  UErrorCode status = U_ZERO_ERROR;
  const Collator collator(ucol_open(wanted.c_str(), &status));
  if (U_SUCCESS(status)) ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
  if (!collator || U_FAILURE(status)) {
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return fallback(names[a], names[b]); });
    return order;
  }
  std::vector<std::string> keys;
  keys.reserve(names.size());
  for (const Text& name : names) keys.push_back(SortKey(collator.get(), name));
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (const int byKey = keys[a].compare(keys[b]); byKey != 0) return byKey < 0;
    return fallback(names[a], names[b]);
  });
  return order;
}

}  // namespace lumivo
