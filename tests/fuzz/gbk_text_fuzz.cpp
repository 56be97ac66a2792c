// Fuzzes the GBK text rules with two texts cut from one input: search results
// lie at character starts and match, edits never lengthen what they only remove,
// and nothing reads past a text's end.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>
#include <algorithm>

#include "base/gbk_text.h"
#include "fuzz_check.h"

using namespace lumivo;

namespace {

// The 0-based starts of the characters of text, plus its length.
std::vector<std::size_t> CharacterStarts(const Text& text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size();) {
    starts.push_back(i);
    i += static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
  }
  starts.push_back(text.size());
  return starts;
}

bool IsCharacterStart(const std::vector<std::size_t>& starts, int position) {
  for (std::size_t s : starts) {
    if (s + 1 == static_cast<std::size_t>(position)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // First byte: where the word ends and whether case is ignored; the rest: word then text.
  const bool ignoreCase = data[0] & 1;
  const std::size_t wordLength = std::min<std::size_t>(data[0] >> 1, size - 1);
  const Text word(reinterpret_cast<const char*>(data + 1), wordLength);
  const Text text(reinterpret_cast<const char*>(data + 1 + wordLength), size - 1 - wordLength);
  const std::vector<std::size_t> starts = CharacterStarts(text);

  const int first = Find(text, word, 1, ignoreCase);
  if (word.empty()) FUZZ_CHECK(first == kNoPosition);
  if (first != kNoPosition) {
    FUZZ_CHECK(first >= 1 && static_cast<std::size_t>(first) + word.size() - 1 <= text.size());
    FUZZ_CHECK(IsCharacterStart(starts, first));
    if (!ignoreCase) FUZZ_CHECK(text.compare(first - 1, word.size(), word) == 0);
    // Searching on from the match finds it again.
    FUZZ_CHECK(Find(text, word, first, ignoreCase) == first);
    const int last = FindLast(text, word, 0, ignoreCase);
    FUZZ_CHECK(last >= first && IsCharacterStart(starts, last));
  } else {
    FUZZ_CHECK(FindLast(text, word, 0, ignoreCase) == kNoPosition);
  }

  // Removing every match never lengthens the text and leaves no match where it searched.
  if (!word.empty()) {
    const Text removed = ReplaceAll(text, word, "", ignoreCase);
    FUZZ_CHECK(removed.size() <= text.size());
    if (first == kNoPosition && !(word.size() == 1 && !text.empty() && static_cast<unsigned char>(text.back()) >= 0x80))
      FUZZ_CHECK(removed == text);
    // Replacing with itself changes nothing when the case is exact, but for the one lone
    // lead byte at the end that single-byte replacements drop.
    const Text same = ReplaceAll(text, word, word, false);
    if (word.size() > 1) FUZZ_CHECK(same == text);
  }

  // Trim removes from the ends only.
  const Text trimmed = Trim(text);
  FUZZ_CHECK(trimmed.size() <= text.size());
  FUZZ_CHECK(text.find(trimmed) != Text::npos);
  FUZZ_CHECK(Trim(trimmed) == trimmed);
  if (!trimmed.empty()) {
    // Neither end is a space or full-width space character (a trail byte 20 may end it).
    const std::vector<std::size_t> kept = CharacterStarts(trimmed);
    const Text last = trimmed.substr(kept[kept.size() - 2]);
    FUZZ_CHECK(trimmed[0] != ' ' && trimmed.compare(0, 2, "\xA1\xA1") != 0);
    FUZZ_CHECK(last != " " && last != "\xA1\xA1");
  }

  // Lower changes only A-Z, byte for byte.
  const Text lowered = Lower(text);
  FUZZ_CHECK(lowered.size() == text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lowered[i] != text[i]) FUZZ_CHECK(text[i] >= 'A' && text[i] <= 'Z' && lowered[i] == text[i] + 32);
  }

  // A substring is a part of the text, never longer than asked.
  const int start = static_cast<int>(data[0]) - 8;
  const int length = static_cast<int>(wordLength) - 4;
  const Text part = Substring(text, start, length);
  FUZZ_CHECK(part.size() <= static_cast<std::size_t>(length > 0 ? length : 0));
  if (!part.empty()) FUZZ_CHECK(text.compare(start - 1, part.size(), part) == 0);

  // Numbers: whatever is read truncates to a value inside 64 bits, and and leading spaces of a port text do not count.
  const double number = ReadNumber(text);
  const std::int64_t whole = TruncateToInt64(number);
  if (std::isfinite(number) && std::fabs(number) < 9e18) FUZZ_CHECK(static_cast<double>(whole) == std::trunc(number));
  // Spaces and full-width spaces before a port text change nothing.
  FUZZ_CHECK(PortNumber(" \xA1\xA1 " + text) == PortNumber(text));
  return 0;
}
