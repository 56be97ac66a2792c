// A small LZMA1 decoder for the skin packages: a raw stream after its 5-byte
// properties header, unpacked into a buffer of a size known in advance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumivo::skin {

// The most a package may unpack to; larger sizes are refused before any memory is taken.
constexpr std::size_t kLargestUnpacked = 16u << 20;

// Unpacks `size` bytes of stream (properties header first) into out, which ends
// up exactly `unpacked` bytes long. False, with out empty, when the properties are
// out of range, the stream ends or breaks off early, or a match reaches back
// before the first byte. An end marker right at `unpacked` bytes is accepted,
// one earlier is a fault. Never reads past `size` or writes past `unpacked`.
bool LzmaUnpack(const std::uint8_t* stream, std::size_t size, std::size_t unpacked, std::vector<std::uint8_t>& out);

}  // namespace lumivo::skin
