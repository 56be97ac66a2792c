// GBK text rules shared by every subsystem: character-wise searches, replace-all,
// trim, lower, substring and reading a number the way the window and the parser do.
#pragma once

#include <cstdint>
#include <string>

namespace lumivo {

// A GBK byte string. A byte of 0x80 or above starts a two-byte character.
using Text = std::string;
// A counted sequence of bytes, for everything sent and received.
using Bytes = std::string;

constexpr int kNoPosition = -1;

// 1-based position of the first match of word at or after start, trying only
// where a character begins; kNoPosition when none or word is empty.
int Find(const Text& text, const Text& word, int start = 1, bool ignoreCase = false);

// 1-based position of the last match lying wholly before position `before`
// (anywhere when before <= 0); kNoPosition when none.
int FindLast(const Text& text, const Text& word, int before = 0, bool ignoreCase = false);

// Every match replaced, scanning from byte 1; inserted text is not rescanned.
Text ReplaceAll(const Text& text, const Text& word, const Text& replacement, bool ignoreCase = false);

// Removes spaces and full-width spaces (A1 A1) at both ends, and a lone lead byte at the end.
Text Trim(const Text& text);

// Only A-Z become a-z.
Text Lower(const Text& text);

// start is 1-based; out-of-range starts or non-positive lengths give the empty text.
Text Substring(const Text& text, int start, int length);

// Reads a number: full-width forms count as ASCII, leading white space skipped,
// sign, digits, fraction and exponent up to the first character that cannot continue it.
// No digits read as 0.
double ReadNumber(const Text& text);

// Truncates toward zero into a 64-bit integer (saturating outside its range, 0 for NaN).
std::int64_t TruncateToInt64(double value);

// The port a port box text selects: trimmed, read and truncated; 0 when that number
// is not a port (1 to 65535), which the caller replaces by its default.
std::uint16_t PortNumber(const Text& text);

// True when a byte of 0x80 or above occurs.
bool HasNonAscii(const Text& text);

}  // namespace lumivo
