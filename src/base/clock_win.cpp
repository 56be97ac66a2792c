#include <windows.h>

#include <cstdint>

#include "base/clock.h"

namespace lumivo {
namespace {

constexpr LCID kUserDefaultLocale = 0;
constexpr LCID kEnglishUnitedStates = 1033;
constexpr DWORD kForce24HourFormat = 8;  // TIME_FORCE24HOURFORMAT

SYSTEMTIME ToSystemTime(const UtcTime& time) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(time.year);
  st.wMonth = static_cast<WORD>(time.month);
  st.wDay = static_cast<WORD>(time.day);
  st.wDayOfWeek = static_cast<WORD>(time.weekday);
  st.wHour = static_cast<WORD>(time.hour);
  st.wMinute = static_cast<WORD>(time.minute);
  st.wSecond = static_cast<WORD>(time.second);
  return st;
}

// The formatter's text up to the NUL it writes. The buffer starts as spaces and an
// extra guard NUL, so a formatter that fails and writes nothing leaves the spaces;
// that is the whole failure handling, hence the formatters' results go unread.
struct FormatBuffer {
  char bytes[kDateFormatBufferSize + 1];
  FormatBuffer() {
    for (int i = 0; i < kDateFormatBufferSize; ++i) bytes[i] = ' ';
    bytes[kDateFormatBufferSize] = '\0';
  }
  Text TextUpToNul() const { return Text(bytes); }
};

// Out-of-range fields would make the formatters read nonsense or fail half-way; a field
// that does not fit a WORD is refused here, the rest is left to the formatters' checks.
bool FitsWord(int value) { return value >= 0 && value <= 0xFFFF; }

}  // namespace

UtcTime SystemUtcTime() {
  SYSTEMTIME st{};
  GetSystemTime(&st);  // cannot fail
  return UtcTime{st.wYear, st.wMonth, st.wDay, st.wDayOfWeek, st.wHour, st.wMinute, st.wSecond};
}

std::int64_t LocalOffsetSeconds(std::int64_t utcSeconds) {
  constexpr std::int64_t kStepsPerSecond = 10000000;  // file times count 100 ns steps since 1601
  constexpr std::int64_t kSecondsBefore1970 = 11644473600;
  const std::int64_t steps = (utcSeconds + kSecondsBefore1970) * kStepsPerSecond;
  FILETIME utc{static_cast<DWORD>(steps & 0xFFFFFFFF), static_cast<DWORD>(steps >> 32)};
  SYSTEMTIME utcParts{}, localParts{};
  FILETIME local{};
  if (!FileTimeToSystemTime(&utc, &utcParts) || !SystemTimeToTzSpecificLocalTime(nullptr, &utcParts, &localParts) ||
      !SystemTimeToFileTime(&localParts, &local)) {
    return 0;
  }
  const std::int64_t localSteps = (static_cast<std::int64_t>(local.dwHighDateTime) << 32) | local.dwLowDateTime;
  return (localSteps - steps) / kStepsPerSecond;
}

Text FormatDatePart(const UtcTime& time) {
  FormatBuffer buffer;
  if (!FitsWord(time.year) || !FitsWord(time.month) || !FitsWord(time.day) || !FitsWord(time.weekday)) {
    return buffer.TextUpToNul();
  }
  SYSTEMTIME st = ToSystemTime(time);
  (void)GetDateFormatA(kEnglishUnitedStates, 0, &st, "ddd, dd MMM yyyy", buffer.bytes, kDateFormatBufferSize);
  return buffer.TextUpToNul();
}

Text FormatTimePart(const UtcTime& time) {
  FormatBuffer buffer;
  if (!FitsWord(time.hour) || !FitsWord(time.minute) || !FitsWord(time.second)) return buffer.TextUpToNul();
  SYSTEMTIME st = ToSystemTime(time);
  (void)GetTimeFormatA(kUserDefaultLocale, kForce24HourFormat, &st, "hh:mm:ss", buffer.bytes,
                       kDateFormatBufferSize);
  return buffer.TextUpToNul();
}

}  // namespace lumivo
