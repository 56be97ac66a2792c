/*
 * Parses and checks the header values of resumable upload requests, and makes upload IDs. Header
 * readers go through SingleHeaderValue, which refuses repeated lines and trims blanks. Numbers
 * then pass through TusNumber, and metadata through TusMetadataValue and Base64Decode. NewTusId
 * and IsTusIdForm share one form, 2 * kTusIdBytes lower-case hex digits, so an ID can be checked
 * before it is looked up.
 */
#include "upload/tus_protocol.h"

#include <array>
#include <limits>

#include "base/random_bytes.h"

namespace lumivo {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The 6-bit value of a base64 character, or -1.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Lowers ASCII letters only, so the type comparison does not depend on the locale.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<Text> SingleHeaderValue(const HttpRequest& request, const char* name) {
  const std::vector<Text> values = request.HeaderValues(name);
  if (values.size() != 1) return std::nullopt;
  return Text(TrimBlanks(values.front()));
}

std::optional<std::int64_t> TusNumber(const Text& value) {
  if (value.empty()) return std::nullopt;
  std::int64_t number = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Checks for overflow before multiplying: number * 10 + digit fits only when number <= (max -
    // digit) / 10. So 9223372036854775807 passes, but any further digit is refused.
    if (number > (kMax - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  return number;
}

bool IsTusRequest(const HttpRequest& request) { return !request.HeaderValues("tus-resumable").empty(); }

bool SpeaksTusVersion(const HttpRequest& request) {
  const std::optional<Text> version = SingleHeaderValue(request, "tus-resumable");
  return version && *version == kTusVersion;
}

bool HasTusPatchType(const HttpRequest& request) {
  const std::optional<Text> type = SingleHeaderValue(request, "content-type");
  if (!type) return false;
  // Cuts off parameters after ';' (such as a charset) and trims blanks. The bare type is then
  // compared, lowered, against kTusPatchType, which is already lower case.
  const std::string_view bare = TrimBlanks(std::string_view(*type).substr(0, type->find(';')));
  const std::string_view wanted(kTusPatchType);
  if (bare.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < bare.size(); ++i) {
    if (LowerAscii(bare[i]) != wanted[i]) return false;
  }
  return true;
}

// Only trailing '=' characters are stripped, so an '=' inside the text fails Base64Value and the
// whole decode gives nothing.
std::optional<Bytes> Base64Decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // One character left over carries fewer than 8 bits: no byte ends there.
  if (text.size() % 4 == 1) return std::nullopt;
  Bytes out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int held = 0;
  // Each character adds 6 bits, and whenever 8 or more are held the top 8 become a byte. For
  // example, "TWE" holds 18 bits and gives "M" and "a", with 2 bits left unused.
  for (const char c : text) {
    const int value = Base64Value(c);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  return out;
}

std::optional<Bytes> TusMetadataValue(const Text& metadata, std::string_view key) {
  std::string_view rest(metadata);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view pair = TrimBlanks(rest.substr(0, comma));
    // The last pair has no comma after it; rest becomes empty, so the loop ends after that pair.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const std::size_t space = pair.find(' ');
    // A pair with another key is skipped. The first pair with the key decides, so the values of
    // any later repeats are never read.
    if (pair.substr(0, space) != key) continue;
    if (space == std::string_view::npos) return Bytes();
    return Base64Decode(TrimBlanks(pair.substr(space + 1)));
  }
  return std::nullopt;
}

Text NewTusId() {
  std::array<unsigned char, kTusIdBytes> bytes{};
  // The empty text marks the failure, and it never passes IsTusIdForm.
  if (!RandomBytes(bytes.data(), bytes.size())) return Text();
  static constexpr char kDigits[] = "0123456789abcdef";
  Text id;
  for (const unsigned char byte : bytes) {
    // Each byte becomes two digits, high nibble first: 0x3A gives "3a".
    id += kDigits[byte >> 4];
    id += kDigits[byte & 0x0F];
  }
  return id;
}

bool IsTusIdForm(const Text& id) {
  if (id.size() != kTusIdBytes * 2) return false;
  for (const char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace lumivo
