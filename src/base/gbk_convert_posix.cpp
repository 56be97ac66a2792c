// glibc's iconv does the work, with GB18030: GBK's own bytes for every GBK character
// (its table is the one of code page 936) and four bytes for every other one.
#include "base/gbk_convert.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace lumivo {

namespace {

constexpr size_t kOutputChunk = 256;
constexpr char kEncoding[] = "GB18030";

// One conversion descriptor, closed when it goes.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of input into *output; false if any of it does not convert.
  bool Convert(const std::string& input, std::string* output) {
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char chunk[kOutputChunk];
    char* out = chunk;
    size_t outLeft = sizeof(chunk);
    if (iconv(cd_, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return false;
    output->assign(chunk, out - chunk);
    return true;
  }

  // Converts all of input; every character it cannot take becomes one
  // kUnconvertible, its bytes counted by charLength. iconv takes the last bytes for a
  // character cut short when they could begin one; with cutEndsInput they are one
  // character, otherwise (a GB18030 lead byte and a digit before a few last bytes that
  // cannot go on with it) they are read on like any others.
  std::string Run(const std::string& input, size_t (*charLength)(const char* at, size_t left), bool cutEndsInput) {
    std::string output;
    if (!ok()) return std::string(input.size(), kUnconvertible);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char chunk[kOutputChunk];
    while (inLeft > 0) {
      char* out = chunk;
      size_t outLeft = sizeof(chunk);
      size_t result = iconv(cd_, &in, &inLeft, &out, &outLeft);
      output.append(chunk, out - chunk);
      if (result != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ: skip the character and go on; EINVAL: the input ends inside a character.
      output += kUnconvertible;
      size_t skip = errno == EINVAL && cutEndsInput ? inLeft : charLength(in, inLeft);
      in += skip;
      inLeft -= skip;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return output;
  }

 private:
  iconv_t cd_;
};

// A byte of 0x80 or above starts a two-byte character, as everywhere in the engine.
size_t GbkCharLength(const char* at, size_t left) {
  return (static_cast<unsigned char>(*at) >= 0x80 && left >= 2) ? 2 : 1;
}

// The length its lead byte announces when the continuation bytes follow; 1 otherwise.
size_t Utf8CharLength(const char* at, size_t left) {
  unsigned char lead = static_cast<unsigned char>(*at);
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 1;
  if (lead > 0xF4 || length > left) return 1;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(at[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// A busy server's log lines are ASCII with a few Chinese characters, and converting
// them through iconv cost the window more than drawing them. Each two-byte character
// is therefore asked of iconv once and its UTF-8 form kept: an entry holds up to three
// bytes and their count in the top byte; 0 means not asked yet, kAskIconv that iconv
// does not take the pair as one character, so that texts holding it go through iconv
// whole and keep its rules for bytes that are not GBK.
class GbkPairTable {
 public:
  static constexpr std::uint32_t kAskIconv = 0xFFFFFFFF;

  std::uint32_t Lookup(unsigned char lead, unsigned char trail) {
    std::atomic<std::uint32_t>& entry = Entries_[(lead - 0x80) * 0x100 + trail];
    std::uint32_t value = entry.load(std::memory_order_relaxed);
    if (value == 0) {
      // Two threads may both ask; they find the same answer.
      value = Ask(lead, trail);
      entry.store(value, std::memory_order_relaxed);
    }
    return value;
  }

 private:
  static std::uint32_t Ask(unsigned char lead, unsigned char trail) {
    Converter converter("UTF-8", kEncoding);
    if (!converter.ok()) return kAskIconv;
    const std::string input{static_cast<char>(lead), static_cast<char>(trail)};
    std::string output;
    if (!converter.Convert(input, &output)) return kAskIconv;
    if (output.empty() || output.size() > 3 || Utf8CharLength(output.data(), output.size()) != output.size())
      return kAskIconv;
    std::uint32_t value = static_cast<std::uint32_t>(output.size()) << 24;
    for (size_t i = 0; i < output.size(); ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(output[i])) << (8 * i);
    return value;
  }

  std::atomic<std::uint32_t> Entries_[0x80 * 0x100] = {};
};

GbkPairTable gbkPairs;

}  // namespace

std::string GbkToUtf8(const Text& gbk) {
  std::string utf8;
  utf8.reserve(gbk.size() + gbk.size() / 2);
  for (size_t i = 0; i < gbk.size();) {
    const auto lead = static_cast<unsigned char>(gbk[i]);
    if (lead < 0x80) {
      utf8 += static_cast<char>(lead);
      ++i;
      continue;
    }
    const std::uint32_t entry =
        i + 1 < gbk.size() ? gbkPairs.Lookup(lead, static_cast<unsigned char>(gbk[i + 1])) : GbkPairTable::kAskIconv;
    if (entry == GbkPairTable::kAskIconv) return Converter("UTF-8", kEncoding).Run(gbk, GbkCharLength, false);
    for (std::uint32_t n = 0; n < entry >> 24; ++n) utf8 += static_cast<char>(entry >> (8 * n));
    i += 2;
  }
  return utf8;
}

Text Utf8ToGbk(const std::string& utf8) {
  return Converter(kEncoding, "UTF-8").Run(utf8, Utf8CharLength, true);
}

}  // namespace lumivo
