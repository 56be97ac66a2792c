#include "base/gbk_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>

namespace lumivo {
namespace {

constexpr unsigned char kLeadByteMin = 0x80;
constexpr unsigned char kFullWidthPrefix = 0xA3;     // A3 A1..A3 FE are full-width ASCII
constexpr unsigned char kFullWidthFirst = 0xA1;
constexpr unsigned char kFullWidthLast = 0xFE;
constexpr unsigned char kFullWidthSpaceByte = 0xA1;  // A1 A1 is the full-width space
constexpr unsigned char kFullWidthOffset = 0x80;     // A3 xx stands for xx - 80

// True when the byte starts a two-byte character.
bool IsLead(char c) { return static_cast<unsigned char>(c) >= kLeadByteMin; }

// Byte count of the character starting at i (1 for a lone lead byte at the end).
std::size_t CharWidth(const Text& text, std::size_t i) {
  return IsLead(text[i]) && i + 1 < text.size() ? 2 : 1;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when word matches text at byte index at (a character start). With ignoreCase,
// ASCII letters fold only where the text holds a single-byte character, so the trail
// byte of a double-byte character is always compared exactly.
bool MatchesAt(const Text& text, std::size_t at, const Text& word, bool ignoreCase) {
  if (at + word.size() > text.size()) return false;
  // Callers try every character of a text; most differ in their first byte already.
  if (!ignoreCase) return !word.empty() && text[at] == word[0] && text.compare(at, word.size(), word) == 0;
  std::size_t k = 0;
  while (k < word.size()) {
    std::size_t width = CharWidth(text, at + k);
    if (width == 2) {
      if (text[at + k] != word[k]) return false;
      if (k + 1 < word.size() && text[at + k + 1] != word[k + 1]) return false;
    } else if (FoldAscii(text[at + k]) != FoldAscii(word[k])) {
      return false;
    }
    k += width;
  }
  return true;
}

// True when text starting at i holds the full-width space A1 A1.
bool IsFullWidthSpace(const Text& text, std::size_t i) {
  return i + 1 < text.size() && static_cast<unsigned char>(text[i]) == kFullWidthSpaceByte &&
         static_cast<unsigned char>(text[i + 1]) == kFullWidthSpaceByte;
}

// The text with full-width ASCII forms and the full-width space turned into ASCII,
// character by character so that a trail byte is never read as a prefix.
std::string NarrowFullWidth(const Text& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t width = CharWidth(text, i);
    if (width == 2) {
      auto lead = static_cast<unsigned char>(text[i]);
      auto trail = static_cast<unsigned char>(text[i + 1]);
      if (lead == kFullWidthPrefix && trail >= kFullWidthFirst && trail <= kFullWidthLast) {
        out += static_cast<char>(trail - kFullWidthOffset);
      } else if (IsFullWidthSpace(text, i)) {
        out += ' ';
      } else {
        out.append(text, i, 2);
      }
    } else {
      out += text[i];
    }
    i += width;
  }
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Keeps an exponent read from a long digit run bounded; far past any double's range anyway.
long long ClampExponent(long long value) {
  constexpr long long kExponentLimit = 1000000;
  return value > kExponentLimit ? kExponentLimit : value < -kExponentLimit ? -kExponentLimit : value;
}

}  // namespace

int Find(const Text& text, const Text& word, int start, bool ignoreCase) {
  if (word.empty()) return kNoPosition;
  std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
  for (std::size_t i = 0; i < text.size(); i += CharWidth(text, i)) {
    if (i >= from && MatchesAt(text, i, word, ignoreCase)) return static_cast<int>(i + 1);
  }
  return kNoPosition;
}

int FindLast(const Text& text, const Text& word, int before, bool ignoreCase) {
  if (word.empty()) return kNoPosition;
  // A match must end before byte `before`, i.e. occupy only bytes 1..before-1.
  std::size_t limit = text.size();
  if (before > 0 && static_cast<std::size_t>(before - 1) < limit) limit = static_cast<std::size_t>(before - 1);
  int found = kNoPosition;
  for (std::size_t i = 0; i + word.size() <= limit; i += CharWidth(text, i)) {
    if (MatchesAt(text, i, word, ignoreCase)) found = static_cast<int>(i + 1);
  }
  return found;
}

Text ReplaceAll(const Text& text, const Text& word, const Text& replacement, bool ignoreCase) {
  if (word.empty()) return text;
  Text out;
  out.reserve(text.size());
  std::size_t i = 0;
  std::size_t kept = 0;  // text from kept to i goes out unchanged, in one piece
  while (i < text.size()) {
    if (MatchesAt(text, i, word, ignoreCase)) {
      out.append(text, kept, i - kept);
      out += replacement;
      i += word.size();
      kept = i;
      continue;
    }
    std::size_t width = CharWidth(text, i);
    bool loneLead = width == 1 && IsLead(text[i]);
    // The single-byte-word scan has no place for a lead byte without its trail byte.
    if (loneLead && word.size() == 1) {
      out.append(text, kept, i - kept);
      kept = i + 1;
    }
    i += width;
  }
  out.append(text, kept, i - kept);
  return out;
}

Text Trim(const Text& text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    if (text[begin] == ' ') {
      begin += 1;
    } else if (IsFullWidthSpace(text, begin)) {
      begin += 2;
    } else {
      break;
    }
  }
  // Walk whole characters so that the right end never splits one: the text ends after
  // the last character that is neither blank nor a lead byte missing its trail byte.
  std::size_t keptEnd = begin;
  for (std::size_t i = begin; i < text.size();) {
    std::size_t width = CharWidth(text, i);
    bool loneLead = width == 1 && IsLead(text[i]);
    bool blank = text[i] == ' ' || (width == 2 && IsFullWidthSpace(text, i));
    if (!blank && !loneLead) keptEnd = i + width;
    i += width;
  }
  return text.substr(begin, keptEnd - begin);
}

Text Lower(const Text& text) {
  Text out = text;
  for (std::size_t i = 0; i < out.size(); i += CharWidth(out, i)) {
    out[i] = FoldAscii(out[i]);
  }
  return out;
}

Text Substring(const Text& text, int start, int length) {
  if (start < 1 || static_cast<std::size_t>(start) > text.size() || length <= 0) return Text();
  return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length));
}

double ReadNumber(const Text& text) {
  const std::string s = NarrowFullWidth(text);
  std::size_t i = 0;
  while (i < s.size() && IsWhiteSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  const std::size_t mantissaStart = i;
  std::size_t intDigits = 0, fracDigits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++intDigits;
  const std::size_t intEnd = i;
  if (i < s.size() && s[i] == '.') {
    std::size_t j = i + 1;
    while (j < s.size() && IsDigit(s[j])) ++j, ++fracDigits;
    if (intDigits > 0 || fracDigits > 0) i = j;
  }
  if (intDigits == 0 && fracDigits == 0) return 0.0;
  long long exponent = 0;
  const std::size_t mantissaEnd = i;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    bool negativeExponent = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) negativeExponent = s[j++] == '-';
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) exponent = ClampExponent(exponent * 10 + (s[j++] - '0'));
      if (negativeExponent) exponent = -exponent;
      i = j;
    }
  }
  // from_chars neither takes a leading '+' nor depends on the C locale's decimal point.
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(s.data() + mantissaStart, s.data() + i, value, std::chars_format::general);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // Decide overflow or underflow from the position of the first significant digit.
    std::size_t k = mantissaStart;
    while (k < intEnd && s[k] == '0') ++k;
    long long magnitude = 0;
    if (k < intEnd) {
      magnitude = static_cast<long long>(intEnd - k);
    } else {
      std::size_t f = intEnd + 1;
      while (f < mantissaEnd && s[f] == '0') ++f, --magnitude;
    }
    value = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

std::int64_t TruncateToInt64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; every double below it truncates into range.
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (value >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
  if (value < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

std::uint16_t PortNumber(const Text& text) {
  const std::int64_t whole = TruncateToInt64(ReadNumber(Trim(text)));
  // Cutting a larger number to its low bits would pick a port nobody typed.
  if (whole < 1 || whole > 65535) return 0;
  return static_cast<std::uint16_t>(whole);
}

bool HasNonAscii(const Text& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace lumivo
