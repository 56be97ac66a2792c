#include "qr/qr_code.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace lumivo {

namespace {

constexpr int kLowestVersion = 1;
constexpr int kHighestVersion = 40;

// Level M, by version: error correction codewords per block and the number of blocks.
constexpr std::array<int, 41> kEccPerBlock = {0,  10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22,
                                              24, 24, 28, 28, 26, 26, 26, 26, 28, 28, 28, 28, 28, 28,
                                              28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28};
constexpr std::array<int, 41> kBlocks = {0,  1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,
                                         9,  10, 10, 11, 13, 14, 16, 17, 17, 18, 20, 21, 23, 25,
                                         26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49};
// Level M in the format information.
constexpr int kLevelMBits = 0;

int SizeOf(int version) { return 17 + 4 * version; }

// Modules left for codewords once the patterns and the format and version information have theirs.
int RawModules(int version) {
  int result = (16 * version + 128) * version + 64;
  if (version >= 2) {
    const int aligns = version / 7 + 2;
    result -= (25 * aligns - 10) * aligns - 55;
    if (version >= 7) result -= 36;
  }
  return result;
}

int DataCodewords(int version) {
  return RawModules(version) / 8 - kEccPerBlock[version] * kBlocks[version];
}

// Bytes a version holds after the mode and the count.
int Capacity(int version) {
  const int countBits = version < 10 ? 8 : 16;
  return (DataCodewords(version) * 8 - 4 - countBits) / 8;
}

// Centres of the alignment patterns along either axis.
std::vector<int> AlignmentCentres(int version) {
  if (version == 1) return {};
  const int aligns = version / 7 + 2;
  const int step = (version * 8 + aligns * 3 + 5) / (aligns * 4 - 4) * 2;
  std::vector<int> centres(static_cast<std::size_t>(aligns));
  centres[0] = 6;
  for (int i = aligns - 1, at = SizeOf(version) - 7; i >= 1; --i, at -= step) centres[static_cast<std::size_t>(i)] = at;
  return centres;
}

// Multiplication in GF(256) modulo the code's polynomial x^8 + x^4 + x^3 + x^2 + 1.
std::uint8_t MultiplyInGf256(std::uint8_t x, std::uint8_t y) {
  int z = 0;
  for (int i = 7; i >= 0; --i) {
    z = (z << 1) ^ ((z >> 7) * 0x11D);
    z ^= ((y >> i) & 1) * x;
  }
  return static_cast<std::uint8_t>(z);
}

// The Reed-Solomon generator of degree codewords, its leading 1 left out.
std::vector<std::uint8_t> ReedSolomonGenerator(int degree) {
  std::vector<std::uint8_t> result(static_cast<std::size_t>(degree), 0);
  result.back() = 1;
  std::uint8_t root = 1;
  for (int i = 0; i < degree; ++i) {
    for (std::size_t j = 0; j < result.size(); ++j) {
      result[j] = MultiplyInGf256(result[j], root);
      if (j + 1 < result.size()) result[j] ^= result[j + 1];
    }
    root = MultiplyInGf256(root, 0x02);
  }
  return result;
}

// The Reed-Solomon error correction codewords of one block of data.
std::vector<std::uint8_t> ErrorCorrectionOf(const std::vector<std::uint8_t>& data,
                                            const std::vector<std::uint8_t>& generator) {
  std::vector<std::uint8_t> remainder(generator.size(), 0);
  for (std::uint8_t byte : data) {
    const std::uint8_t factor = byte ^ remainder.front();
    remainder.erase(remainder.begin());
    remainder.push_back(0);
    for (std::size_t i = 0; i < remainder.size(); ++i) remainder[i] ^= MultiplyInGf256(generator[i], factor);
  }
  return remainder;
}

// The data codewords: mode, count, bytes, terminator and padding.
std::vector<std::uint8_t> DataOf(std::string_view bytes, int version) {
  std::vector<bool> bits;
  auto put = [&bits](unsigned value, int count) {
    for (int i = count - 1; i >= 0; --i) bits.push_back(((value >> i) & 1) != 0);
  };
  put(0b0100, 4);  // byte mode
  put(static_cast<unsigned>(bytes.size()), version < 10 ? 8 : 16);
  for (char c : bytes) put(static_cast<unsigned char>(c), 8);
  const std::size_t capacityBits = static_cast<std::size_t>(DataCodewords(version)) * 8;
  put(0, static_cast<int>(std::min<std::size_t>(4, capacityBits - bits.size())));
  put(0, static_cast<int>((8 - bits.size() % 8) % 8));
  for (unsigned pad = 0xEC; bits.size() < capacityBits; pad ^= 0xEC ^ 0x11) put(pad, 8);
  std::vector<std::uint8_t> data(bits.size() / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (bits[i]) data[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  return data;
}

// The data split into blocks, each given its error correction, and interleaved.
std::vector<std::uint8_t> CodewordsOf(const std::vector<std::uint8_t>& data, int version) {
  const int blocks = kBlocks[version];
  const int ecc = kEccPerBlock[version];
  const int raw = RawModules(version) / 8;
  const int shortBlocks = blocks - raw % blocks;
  const int shortLength = raw / blocks;  // data and error correction of a short block
  const std::vector<std::uint8_t> generator = ReedSolomonGenerator(ecc);
  std::vector<std::vector<std::uint8_t>> parts;
  std::size_t at = 0;
  for (int i = 0; i < blocks; ++i) {
    const std::size_t length = static_cast<std::size_t>(shortLength - ecc + (i < shortBlocks ? 0 : 1));
    std::vector<std::uint8_t> block(data.begin() + static_cast<std::ptrdiff_t>(at),
                                    data.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
    const std::vector<std::uint8_t> correction = ErrorCorrectionOf(block, generator);
    // Short blocks get a gap where the long ones have their last data codeword.
    if (i < shortBlocks) block.push_back(0);
    block.insert(block.end(), correction.begin(), correction.end());
    parts.push_back(std::move(block));
  }
  std::vector<std::uint8_t> result;
  for (std::size_t i = 0; i < parts.front().size(); ++i) {
    for (int j = 0; j < blocks; ++j) {
      const bool gap = j < shortBlocks && i == static_cast<std::size_t>(shortLength - ecc);
      if (!gap) result.push_back(parts[static_cast<std::size_t>(j)][i]);
    }
  }
  return result;
}

// A code being drawn: the modules and which of them belong to the fixed patterns.
class Drawing {
 public:
  explicit Drawing(int version) : Code_{version, 0, SizeOf(version), {}} {
    const std::size_t count = static_cast<std::size_t>(Code_.size) * static_cast<std::size_t>(Code_.size);
    Code_.modules.assign(count, 0);
    Fixed_.assign(count, false);
  }

  void Patterns() {
    const int size = Code_.size;
    for (int i = 0; i < size; ++i) {
      SetFixed(6, i, i % 2 == 0);
      SetFixed(i, 6, i % 2 == 0);
    }
    for (auto [cx, cy] : {std::pair{3, 3}, std::pair{size - 4, 3}, std::pair{3, size - 4}}) {
      for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
          const int distance = std::max(std::abs(dx), std::abs(dy));
          const int x = cx + dx, y = cy + dy;
          if (x >= 0 && x < size && y >= 0 && y < size) SetFixed(x, y, distance != 2 && distance != 4);
        }
      }
    }
    const std::vector<int> centres = AlignmentCentres(Code_.version);
    const std::size_t last = centres.size() - 1;
    for (std::size_t i = 0; i < centres.size(); ++i) {
      for (std::size_t j = 0; j < centres.size(); ++j) {
        // The three corners hold the finder patterns.
        if ((i == 0 && j == 0) || (i == 0 && j == last) || (i == last && j == 0)) continue;
        for (int dy = -2; dy <= 2; ++dy) {
          for (int dx = -2; dx <= 2; ++dx) {
            SetFixed(centres[i] + dx, centres[j] + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
          }
        }
      }
    }
    // Reserved now, written once the mask is known.
    Format(0);
    if (Code_.version >= 7) Version();
  }

  // The format information: level M and the mask, with its BCH check, twice.
  void Format(int mask) {
    const int data = kLevelMBits << 3 | mask;
    int rest = data;
    for (int i = 0; i < 10; ++i) rest = (rest << 1) ^ ((rest >> 9) * 0x537);
    const int bits = (data << 10 | rest) ^ 0x5412;
    auto bit = [bits](int i) { return ((bits >> i) & 1) != 0; };
    const int size = Code_.size;
    for (int i = 0; i <= 5; ++i) SetFixed(8, i, bit(i));
    SetFixed(8, 7, bit(6));
    SetFixed(8, 8, bit(7));
    SetFixed(7, 8, bit(8));
    for (int i = 9; i < 15; ++i) SetFixed(14 - i, 8, bit(i));
    for (int i = 0; i < 8; ++i) SetFixed(size - 1 - i, 8, bit(i));
    for (int i = 8; i < 15; ++i) SetFixed(8, size - 15 + i, bit(i));
    SetFixed(8, size - 8, true);  // the one module that is always dark
  }

  // Places the codewords in the zigzag of two-module columns from the bottom right.
  void Codewords(const std::vector<std::uint8_t>& codewords) {
    const int size = Code_.size;
    const std::size_t bitCount = codewords.size() * 8;
    std::size_t i = 0;
    for (int right = size - 1; right >= 1; right -= 2) {
      if (right == 6) right = 5;  // the vertical timing pattern
      const bool upward = ((right + 1) & 2) == 0;
      for (int step = 0; step < size; ++step) {
        const int y = upward ? size - 1 - step : step;
        for (int x = right; x >= right - 1; --x) {
          if (Fixed(x, y) || i >= bitCount) continue;
          At(x, y) = (codewords[i / 8] >> (7 - i % 8)) & 1;
          ++i;
        }
      }
    }
  }

  // Flips the modules outside the fixed patterns where mask says so; twice undoes it.
  void Mask(int mask) {
    for (int y = 0; y < Code_.size; ++y) {
      for (int x = 0; x < Code_.size; ++x) {
        if (!Fixed(x, y) && MaskFlips(mask, x, y)) At(x, y) ^= 1;
      }
    }
  }

  const QrCode& Code() const { return Code_; }
  QrCode& Code() { return Code_; }

 private:
  static bool MaskFlips(int mask, int x, int y) {
    switch (mask) {
      case 0: return (x + y) % 2 == 0;
      case 1: return y % 2 == 0;
      case 2: return x % 3 == 0;
      case 3: return (x + y) % 3 == 0;
      case 4: return (x / 3 + y / 2) % 2 == 0;
      case 5: return x * y % 2 + x * y % 3 == 0;
      case 6: return (x * y % 2 + x * y % 3) % 2 == 0;
      default: return ((x + y) % 2 + x * y % 3) % 2 == 0;
    }
  }

  void Version() {
    int rest = Code_.version;
    for (int i = 0; i < 12; ++i) rest = (rest << 1) ^ ((rest >> 11) * 0x1F25);
    const int bits = Code_.version << 12 | rest;
    for (int i = 0; i < 18; ++i) {
      const bool dark = ((bits >> i) & 1) != 0;
      const int a = Code_.size - 11 + i % 3, b = i / 3;
      SetFixed(a, b, dark);
      SetFixed(b, a, dark);
    }
  }

  std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * Code_.size + x; }
  std::uint8_t& At(int x, int y) { return Code_.modules[Index(x, y)]; }
  bool Fixed(int x, int y) const { return Fixed_[Index(x, y)]; }
  void SetFixed(int x, int y, bool dark) {
    At(x, y) = dark ? 1 : 0;
    Fixed_[Index(x, y)] = true;
  }

  QrCode Code_;
  std::vector<bool> Fixed_;
};

// Penalty of one row or column, read through dark(i): runs of five or more and
// finder-like patterns with four light modules on one side (outside counts as light).
template <typename Dark>
int LinePenalty(int size, Dark dark) {
  int penalty = 0;
  int run = 1;
  for (int i = 1; i <= size; ++i) {
    if (i < size && dark(i) == dark(i - 1)) {
      ++run;
      continue;
    }
    if (run >= 5) penalty += 3 + (run - 5);
    run = 1;
  }
  constexpr std::array<bool, 7> kFinder = {true, false, true, true, true, false, true};
  auto matches = [&](int from) {
    for (int k = 0; k < 7; ++k) {
      if (dark(from + k) != kFinder[static_cast<std::size_t>(k)]) return false;
    }
    return true;
  };
  auto light = [&](int from) {
    for (int k = 0; k < 4; ++k) {
      if (dark(from + k)) return false;
    }
    return true;
  };
  for (int i = 0; i + 7 <= size; ++i) {
    if (!matches(i)) continue;
    if (light(i - 4)) penalty += 40;
    if (light(i + 7)) penalty += 40;
  }
  return penalty;
}

}  // namespace

int QrPenalty(const QrCode& code) {
  const int size = code.size;
  int penalty = 0;
  for (int y = 0; y < size; ++y) penalty += LinePenalty(size, [&](int x) { return code.Dark(x, y); });
  for (int x = 0; x < size; ++x) penalty += LinePenalty(size, [&](int y) { return code.Dark(x, y); });
  for (int y = 0; y + 1 < size; ++y) {
    for (int x = 0; x + 1 < size; ++x) {
      const bool dark = code.Dark(x, y);
      if (code.Dark(x + 1, y) == dark && code.Dark(x, y + 1) == dark && code.Dark(x + 1, y + 1) == dark) penalty += 3;
    }
  }
  const long total = static_cast<long>(size) * size;
  const long dark = std::count(code.modules.begin(), code.modules.end(), 1);
  // 10 for every 5 % (begun) that the dark share lies away from half, below the first 5 %.
  const long steps = (std::labs(dark * 20 - total * 10) + total - 1) / total - 1;
  penalty += static_cast<int>(steps) * 10;
  return penalty;
}

std::optional<QrCode> EncodeQr(std::string_view bytes, int mask) {
  if (mask < -1 || mask > 7) return std::nullopt;
  int version = kLowestVersion;
  while (version <= kHighestVersion && Capacity(version) < static_cast<int>(bytes.size())) ++version;
  if (version > kHighestVersion) return std::nullopt;

  Drawing drawing(version);
  drawing.Patterns();
  drawing.Codewords(CodewordsOf(DataOf(bytes, version), version));
  if (mask < 0) {
    int lowest = 0;
    for (int candidate = 0; candidate < 8; ++candidate) {
      drawing.Mask(candidate);
      drawing.Format(candidate);
      const int penalty = QrPenalty(drawing.Code());
      if (candidate == 0 || penalty < lowest) {
        lowest = penalty;
        mask = candidate;
      }
      drawing.Mask(candidate);
    }
  }
  drawing.Mask(mask);
  drawing.Format(mask);
  drawing.Code().mask = mask;
  return drawing.Code();
}

}  // namespace lumivo
