// QR codes (ISO/IEC 18004) of a short byte text such as an address, for a phone's
// camera: byte mode, error correction level M, the smallest version that holds the
// text, and the mask the standard's penalty rule picks.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace lumivo {

// Light modules a reader needs around the code on each side.
constexpr int kQrQuietZone = 4;
// The most bytes a code of level M holds (version 40).
constexpr int kQrMostBytes = 2331;

struct QrCode {
  int version = 0;  // 1 to 40
  int mask = 0;     // 0 to 7
  int size = 0;     // modules a side, without the quiet zone: 17 + 4 * version
  std::vector<std::uint8_t> modules;  // row by row; 1 is dark

  // Whether the module in column x, row y is dark; outside the code (the quiet zone) is light.
  bool Dark(int x, int y) const {
    return x >= 0 && y >= 0 && x < size && y < size && modules[static_cast<std::size_t>(y) * size + x] != 0;
  }
};

// The code of bytes with the mask the penalty rule picks, or with mask (0 to 7) when
// one is given; nothing when bytes are more than kQrMostBytes or mask is out of range.
std::optional<QrCode> EncodeQr(std::string_view bytes, int mask = -1);

// The standard's penalty of a finished code (runs, blocks, finder-like patterns and
// the balance of dark and light): the mask with the lowest one is used.
int QrPenalty(const QrCode& code);

}  // namespace lumivo
