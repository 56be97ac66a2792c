#include "http/validators.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/calendar.h"
#include "http/request.h"
#include "http/responses.h"

namespace lumivo {
namespace {

// 9999-12-31 23:59:59: the Date form writes the year with four digits.
constexpr std::int64_t kLatestDate = 253402300799;

// A cursor over a date text; every step is exact, any mismatch fails the whole date.
struct DateReader {
  const Text& text;
  std::size_t at = 0;

  bool Word(const char* word) {
    const Text w(word);
    if (text.compare(at, w.size(), w) != 0) return false;
    at += w.size();
    return true;
  }
  // One of names, as its index.
  bool OneOf(const char* const* names, int count, int& index) {
    for (int i = 0; i < count; ++i) {
      if (Word(names[i])) {
        index = i;
        return true;
      }
    }
    return false;
  }
  bool Digits(int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i, ++at) {
      if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
      value = value * 10 + (text[at] - '0');
    }
    return true;
  }
  bool Time(int& hour, int& minute, int& second) {
    return Digits(2, hour) && Word(":") && Digits(2, minute) && Word(":") && Digits(2, second);
  }
  bool AtEnd() const { return at == text.size(); }
};

// Seconds since 1970 of a checked calendar time; nothing for an impossible one.
std::optional<std::int64_t> SecondsOf(std::int64_t year, int month, int day, int hour, int minute, int second) {
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

std::optional<std::int64_t> ParseImfDate(const Text& text) {
  DateReader r{text};
  int weekday, day, month, year, hour, minute, second;
  if (!(r.OneOf(kWeekdayNames, 7, weekday) && r.Word(", ") && r.Digits(2, day) && r.Word(" ") &&
        r.OneOf(kMonthNames, 12, month) && r.Word(" ") && r.Digits(4, year) && r.Word(" ") &&
        r.Time(hour, minute, second) && r.Word(" GMT") && r.AtEnd())) {
    return std::nullopt;
  }
  return SecondsOf(year, month + 1, day, hour, minute, second);
}

std::optional<std::int64_t> ParseRfc850Date(const Text& text) {
  DateReader r{text};
  int weekday, day, month, year, hour, minute, second;
  if (!(r.OneOf(kLongWeekdayNames, 7, weekday) && r.Word(", ") && r.Digits(2, day) && r.Word("-") &&
        r.OneOf(kMonthNames, 12, month) && r.Word("-") && r.Digits(2, year) && r.Word(" ") &&
        r.Time(hour, minute, second) && r.Word(" GMT") && r.AtEnd())) {
    return std::nullopt;
  }
  // Two-digit years: those that would lie more than 50 years ahead are of the last century.
  return SecondsOf(year < 70 ? 2000 + year : 1900 + year, month + 1, day, hour, minute, second);
}

std::optional<std::int64_t> ParseAsctimeDate(const Text& text) {
  DateReader r{text};
  int weekday, day, month, year, hour, minute, second;
  if (!(r.OneOf(kWeekdayNames, 7, weekday) && r.Word(" ") && r.OneOf(kMonthNames, 12, month) && r.Word(" "))) {
    return std::nullopt;
  }
  if (!(r.Word(" ") ? r.Digits(1, day) : r.Digits(2, day))) return std::nullopt;
  if (!(r.Word(" ") && r.Time(hour, minute, second) && r.Word(" ") && r.Digits(4, year) && r.AtEnd())) {
    return std::nullopt;
  }
  return SecondsOf(year, month + 1, day, hour, minute, second);
}

Text LowerHex(std::uint64_t value) {
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(value));
  return buffer;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether a list of entity tags (If-None-Match) holds tag, compared weakly: a "W/"
// before a tag does not matter. A malformed list matches nothing from where it breaks.
bool ListHoldsTag(const Text& list, const Text& tag) {
  std::size_t at = 0;
  while (at < list.size()) {
    if (IsBlank(list[at]) || list[at] == ',') {
      ++at;
      continue;
    }
    if (list.compare(at, 2, "W/") == 0) at += 2;
    if (at >= list.size() || list[at] != '"') return false;
    const std::size_t close = list.find('"', at + 1);
    if (close == Text::npos) return false;
    if (list.compare(at, close + 1 - at, tag) == 0) return true;
    at = close + 1;
  }
  return false;
}

Text Trimmed(const Text& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

}  // namespace

FileValidators ValidatorsOf(std::int64_t length, const FileTime& modified) {
  FileValidators validators;
  // A time the date form cannot write is sent as the nearest one it can.
  validators.modifiedSeconds = std::clamp<std::int64_t>(modified.seconds, 0, kLatestDate);
  validators.lastModified = HttpDate(UtcTimeOf(validators.modifiedSeconds));
  validators.etag = "\"" + LowerHex(static_cast<std::uint64_t>(length)) + "-" +
                    LowerHex(static_cast<std::uint64_t>(modified.seconds)) + "-" +
                    LowerHex(static_cast<std::uint64_t>(modified.nanoseconds)) + "\"";
  return validators;
}

std::optional<std::int64_t> ParseHttpDate(const Text& text) {
  if (auto seconds = ParseImfDate(text)) return seconds;
  if (auto seconds = ParseRfc850Date(text)) return seconds;
  return ParseAsctimeDate(text);
}

bool IsNotModified(const HttpRequest& request, const FileValidators& validators) {
  const std::vector<Text> tags = request.HeaderValues("if-none-match");
  if (!tags.empty()) {
    // Present, it alone decides: a date says less than a tag.
    for (const Text& list : tags) {
      if (Trimmed(list) == "*" || ListHoldsTag(list, validators.etag)) return true;
    }
    return false;
  }
  const std::vector<Text> dates = request.HeaderValues("if-modified-since");
  // A version known by its tag alone has no date a client's date could be compared with.
  if (dates.empty() || validators.lastModified.empty()) return false;
  const std::optional<std::int64_t> since = ParseHttpDate(Trimmed(dates.back()));
  return since && validators.modifiedSeconds <= *since;
}

bool RangeStillApplies(const HttpRequest& request, const FileValidators& validators) {
  const std::vector<Text> conditions = request.HeaderValues("if-range");
  if (conditions.empty()) return true;
  const Text condition = Trimmed(conditions.back());
  // A weak tag can never vouch for bytes being the same.
  if (condition.compare(0, 2, "W/") == 0) return false;
  if (!condition.empty() && condition[0] == '"') return condition == validators.etag;
  const std::optional<std::int64_t> date = ParseHttpDate(condition);
  return date && *date == validators.modifiedSeconds;
}

}  // namespace lumivo
