/*
 * Decodes an LZMA1 stream into a buffer whose size is fixed beforehand. LzmaUnpack sizes the
 * buffer and hands it to Decode, which reads the properties byte, builds a Decoder full of
 * adaptive probabilities and drives a RangeDecoder over the bytes after the header. Each loop turn
 * decodes either a literal byte or a match copied from earlier output; the choice is made by
 * probabilities indexed by a 12-value state and the low bits of the output position. Running out
 * of input, reaching back before the first output byte or running past the promised size ends
 * decoding with false.
 */
#include "skin/format/lzma_decoder.h"

#include <array>
#include <memory>

namespace lumivo::skin {

namespace {

// The range coder starts after these bytes; only the first of them is read here.
constexpr int kPropertiesSize = 5;
constexpr int kProbBits = 11;
// Probabilities are 11-bit fractions of 2048, and each starts at 1024, an even chance.
constexpr std::uint32_t kProbInit = 1u << (kProbBits - 1);
constexpr int kMoveBits = 5;
// Normalize shifts in a new byte whenever range falls below 2^24.
constexpr std::uint32_t kTopValue = 1u << 24;
constexpr int kStates = 12;
constexpr int kLiteralStates = 7;  // states below this one follow a literal
constexpr int kMaxPosBits = 4;
constexpr int kLenStates = 4;
constexpr int kMatchMinLen = 2;
constexpr int kEndPosModel = 14;
// 1 << 7 = 128: distance slots below kEndPosModel code their low bits with posSpecial trees, and
// later slots send most of them as direct bits.
constexpr int kFullDistances = 1 << (kEndPosModel >> 1);
constexpr int kAlignBits = 4;
constexpr int kMaxLc = 8;
constexpr int kMaxLp = 4;

using Prob = std::uint16_t;

// Reads the coded bits; running past the input sets a flag instead of reading on.
class RangeDecoder {
 public:
  RangeDecoder(const std::uint8_t* in, std::size_t size) : in_(in), size_(size) {}

  // The first byte is always 0, then four bytes of code; false when they are not there.
  bool Start() {
    if (NextByte() != 0) return false;
    for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | NextByte();
    // A code equal to the full starting range could never lie below it, so such a start is
    // refused.
    return !overrun_ && code_ != range_;
  }

  bool Overrun() const { return overrun_; }
  // The code left over at the end of a stream is always 0.
  bool FinishedCleanly() const { return code_ == 0; }

  // Splits range in proportion to prob. A code below bound is a 0 and moves prob 1/32 of the way
  // toward 2048, otherwise it is a 1 and prob drops by 1/32 of itself. Example: prob 1024 gives
  // bound (0xFFFFFFFF >> 11) * 1024 = 0x7FFFFC00, and a 0 raises prob to 1024 + 32 = 1056.
  unsigned Bit(Prob& prob) {
    std::uint32_t bound = (range_ >> kProbBits) * prob;
    unsigned bit;
    if (code_ < bound) {
      prob = static_cast<Prob>(prob + (((1u << kProbBits) - prob) >> kMoveBits));
      range_ = bound;
      bit = 0;
    } else {
      prob = static_cast<Prob>(prob - (prob >> kMoveBits));
      code_ -= bound;
      range_ -= bound;
      bit = 1;
    }
    Normalize();
    return bit;
  }

  // Bits with a fixed even chance: each halves range and yields one bit, most significant first.
  std::uint32_t DirectBits(int count) {
    std::uint32_t result = 0;
    for (; count > 0; --count) {
      range_ >>= 1;
      std::uint32_t bit = code_ >= range_ ? 1 : 0;
      if (bit) code_ -= range_;
      result = (result << 1) | bit;
      Normalize();
    }
    return result;
  }

 private:
  // Past the end this gives 0 and sets overrun_, so decoding goes on harmlessly and Decode checks
  // Overrun instead of each read failing.
  std::uint8_t NextByte() {
    if (pos_ >= size_) {
      overrun_ = true;
      return 0;
    }
    return in_[pos_++];
  }
  void Normalize() {
    if (range_ < kTopValue) {
      range_ <<= 8;
      code_ = (code_ << 8) | NextByte();
    }
  }

  const std::uint8_t* in_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::uint32_t range_ = 0xFFFFFFFFu;
  std::uint32_t code_ = 0;
  bool overrun_ = false;
};

// A tree of 2^bits probabilities read from the top bit down.
template <int bits>
struct BitTree {
  // Node index m starts at 1 and gains one bit per level, so slot 0 is never used. Example with
  // bits 3 and bits 1, 0, 1: m goes 1, 3, 6, 13, and 13 - 8 = 5.
  std::array<Prob, 1u << bits> probs;
  BitTree() { probs.fill(kProbInit); }
  unsigned Decode(RangeDecoder& rc) {
    unsigned m = 1;
    for (int i = 0; i < bits; ++i) m = (m << 1) + rc.Bit(probs[m]);
    return m - (1u << bits);
  }
  unsigned DecodeReverse(RangeDecoder& rc) { return ReverseBits(probs.data(), bits, rc); }

  // The same walk, but the first bit read becomes the lowest bit of the result; static so Distance
  // can run it over a slice of posSpecial.
  static unsigned ReverseBits(Prob* probs, int count, RangeDecoder& rc) {
    unsigned m = 1, symbol = 0;
    for (int i = 0; i < count; ++i) {
      unsigned bit = rc.Bit(probs[m]);
      m = (m << 1) + bit;
      symbol |= bit << i;
    }
    return symbol;
  }
};

// Gives 0-7 from the low tree of the position state, 8-15 from the mid tree and 16-271 from the
// shared high tree; the caller adds kMatchMinLen, for lengths 2 to 273.
struct LengthDecoder {
  Prob choice = kProbInit;
  Prob choice2 = kProbInit;
  std::array<BitTree<3>, 1 << kMaxPosBits> low;
  std::array<BitTree<3>, 1 << kMaxPosBits> mid;
  BitTree<8> high;

  unsigned Decode(RangeDecoder& rc, unsigned posState) {
    if (rc.Bit(choice) == 0) return low[posState].Decode(rc);
    if (rc.Bit(choice2) == 0) return 8 + mid[posState].Decode(rc);
    return 16 + high.Decode(rc);
  }
};

// The whole decoder state; large enough to keep off the stack.
struct Decoder {
  unsigned lc = 0, lp = 0, pb = 0;
  // 0x300 probabilities per context: one 256-entry tree for plain literals and two more used while
  // a literal follows the byte at rep0.
  std::vector<Prob> literals;
  std::array<BitTree<6>, kLenStates> posSlot;
  std::array<Prob, 1 + kFullDistances - kEndPosModel> posSpecial;
  BitTree<kAlignBits> align;
  // Indexed by state << 4 plus posState, so there is room for 16 position states whatever pb is.
  std::array<Prob, kStates << kMaxPosBits> isMatch;
  std::array<Prob, kStates> isRep, isRepG0, isRepG1, isRepG2;
  std::array<Prob, kStates << kMaxPosBits> isRep0Long;
  LengthDecoder lenDecoder, repLenDecoder;

  Decoder() {
    posSpecial.fill(kProbInit);
    isMatch.fill(kProbInit);
    isRep.fill(kProbInit);
    isRepG0.fill(kProbInit);
    isRepG1.fill(kProbInit);
    isRepG2.fill(kProbInit);
    isRep0Long.fill(kProbInit);
  }

  // len is the length before kMatchMinLen is added, so lenState 0-3 stands for lengths 2, 3, 4 and
  // 5 or more. Slots 0-3 are the distance itself. Example slot 9: directBits 3, dist = 3 << 3 =
  // 24, and three reverse-coded bits give 24 to 31. From slot 14 on, all but the last four bits
  // are direct and the align tree gives those four.
  unsigned Distance(RangeDecoder& rc, unsigned len) {
    unsigned lenState = len < kLenStates - 1 ? len : kLenStates - 1;
    unsigned slot = posSlot[lenState].Decode(rc);
    if (slot < 4) return slot;
    int directBits = static_cast<int>((slot >> 1) - 1);
    std::uint32_t dist = (2 | (slot & 1)) << directBits;
    if (slot < kEndPosModel) {
      return dist + BitTree<1>::ReverseBits(posSpecial.data() + dist - slot, directBits, rc);
    }
    dist += rc.DirectBits(directBits - kAlignBits) << kAlignBits;
    return dist + align.DecodeReverse(rc);
  }
};

// Literals lead to states 0-6: states 0-3 go to 0, 4-9 drop by 3 and 10-11 by 6, so state 7 after
// a match becomes 4.
unsigned NextStateLiteral(unsigned s) { return s < 4 ? 0 : (s < 10 ? s - 3 : s - 6); }
unsigned NextStateMatch(unsigned s) { return s < kLiteralStates ? 7 : 10; }
unsigned NextStateRep(unsigned s) { return s < kLiteralStates ? 8 : 11; }
unsigned NextStateShortRep(unsigned s) { return s < kLiteralStates ? 9 : 11; }

// out arrives already sized; its size is the promised unpacked length. stream[0] is read unchecked
// because LzmaUnpack has required at least ten bytes.
bool Decode(const std::uint8_t* stream, std::size_t size, std::vector<std::uint8_t>& out) {
  const std::size_t unpacked = out.size();
  unsigned props = stream[0];
  // props = lc + 9 * (lp + 5 * pb), so 225 and above cannot be split. Example 93: lc = 93 % 9 = 3,
  // 93 / 9 = 10, lp = 0, pb = 2.
  if (props >= 9 * 5 * 5) return false;
  auto d = std::make_unique<Decoder>();
  d->lc = props % 9;
  props /= 9;
  d->lp = props % 5;
  d->pb = props / 5;
  if (d->lc > kMaxLc || d->lp > kMaxLp || d->pb > kMaxPosBits) return false;
  // One block of 0x300 per context: with lc 3 and lp 0 that is 8 blocks, 6144 probabilities.
  d->literals.assign(std::size_t{0x300} << (d->lc + d->lp), kProbInit);

  RangeDecoder rc(stream + kPropertiesSize, size - kPropertiesSize);
  if (!rc.Start()) return false;

  const unsigned pbMask = (1u << d->pb) - 1, lpMask = (1u << d->lp) - 1;
  // The last four distances, each stored one less than the byte distance, hence pos - rep0 - 1
  // wherever they are used.
  std::uint32_t rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;
  unsigned state = 0;
  std::size_t pos = 0;
  // Decoding stops at the promised size without reading further, so an end marker right there is
  // never decoded.
  while (pos < unpacked) {
    if (rc.Overrun()) return false;
    unsigned posState = static_cast<unsigned>(pos) & pbMask;
    if (rc.Bit(d->isMatch[(state << kMaxPosBits) + posState]) == 0) {
      unsigned prev = pos > 0 ? out[pos - 1] : 0;
      // The low lp bits of the position and the top lc bits of the previous byte choose the block.
      // Example lc 3, lp 0, previous byte 0xA5: 0xA5 >> 5 = 5, so block 5.
      Prob* probs = &d->literals[std::size_t{0x300} *
                                 (((static_cast<unsigned>(pos) & lpMask) << d->lc) + (prev >> (8 - d->lc)))];
      unsigned symbol = 1;
      if (state >= kLiteralStates) {
        // After a match the byte at rep0 steers the first bits until they differ.
        if (rep0 >= pos) return false;
        unsigned matchByte = out[pos - rep0 - 1];
        while (symbol < 0x100) {
          unsigned matchBit = (matchByte >> 7) & 1;
          matchByte <<= 1;
          // Uses the second or third tree while the decoded bits agree with the byte at rep0; the
          // first mismatch drops to the plain tree below.
          unsigned bit = rc.Bit(probs[((1 + matchBit) << 8) + symbol]);
          symbol = (symbol << 1) | bit;
          if (matchBit != bit) break;
        }
      }
      while (symbol < 0x100) symbol = (symbol << 1) | rc.Bit(probs[symbol]);
      out[pos++] = static_cast<std::uint8_t>(symbol);
      state = NextStateLiteral(state);
      continue;
    }

    unsigned len;
    if (rc.Bit(d->isRep[state]) != 0) {
      // A repeat needs at least one earlier byte to copy.
      if (pos == 0) return false;
      if (rc.Bit(d->isRepG0[state]) == 0) {
        // A short repeat copies one byte from rep0 and reads no length.
        if (rc.Bit(d->isRep0Long[(state << kMaxPosBits) + posState]) == 0) {
          state = NextStateShortRep(state);
          if (rep0 >= pos) return false;
          out[pos] = out[pos - rep0 - 1];
          ++pos;
          continue;
        }
      } else {
        // The distance picked moves to rep0 and those before it shift down one place; choosing
        // rep0 leaves the order as it is.
        std::uint32_t dist;
        if (rc.Bit(d->isRepG1[state]) == 0) {
          dist = rep1;
        } else {
          if (rc.Bit(d->isRepG2[state]) == 0) {
            dist = rep2;
          } else {
            dist = rep3;
            rep3 = rep2;
          }
          rep2 = rep1;
        }
        rep1 = rep0;
        rep0 = dist;
      }
      len = d->repLenDecoder.Decode(rc, posState);
      state = NextStateRep(state);
    } else {
      // A new match pushes the old distances back, and rep3 is dropped.
      rep3 = rep2;
      rep2 = rep1;
      rep1 = rep0;
      len = d->lenDecoder.Decode(rc, posState);
      state = NextStateMatch(state);
      rep0 = d->Distance(rc, len);
      if (rep0 == 0xFFFFFFFFu) return false;  // an end marker before the promised size
    }
    len += kMatchMinLen;
    if (rep0 >= pos || rc.Overrun()) return false;
    // A copy that would run past the promised size is refused, not shortened.
    if (len > unpacked - pos) return false;
    // Copies byte by byte so an overlapping match repeats itself: rep0 0 copies the previous byte
    // len times.
    for (; len > 0; --len, ++pos) out[pos] = out[pos - rep0 - 1];
  }
  return !rc.Overrun();
}

}  // namespace

// At least five header bytes and the five bytes Start reads are required. out is cleared first so
// it is empty on every false, and the size limit is checked before resize takes any memory.
bool LzmaUnpack(const std::uint8_t* stream, std::size_t size, std::size_t unpacked, std::vector<std::uint8_t>& out) {
  out.clear();
  if (stream == nullptr || size < kPropertiesSize + 5 || unpacked > kLargestUnpacked) return false;
  out.resize(unpacked);
  if (!Decode(stream, size, out)) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace lumivo::skin
