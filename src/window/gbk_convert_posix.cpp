// glibc's iconv does the work; its "GBK" table is the one of code page 936.
#include "window/gbk_convert.h"

#include <iconv.h>

#include <cerrno>

namespace lumivo {

namespace {

constexpr size_t kOutputChunk = 256;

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

  // Converts all of input; every character it cannot take becomes one
  // kUnconvertible, its bytes counted by charLength.
  std::string Run(const std::string& input, size_t (*charLength)(const char* at, size_t left)) {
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
      size_t skip = errno == EINVAL ? inLeft : charLength(in, inLeft);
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

}  // namespace

std::string GbkToUtf8(const Text& gbk) {
  return Converter("UTF-8", "GBK").Run(gbk, GbkCharLength);
}

Text Utf8ToGbk(const std::string& utf8) {
  return Converter("GBK", "UTF-8").Run(utf8, Utf8CharLength);
}

}  // namespace lumivo
