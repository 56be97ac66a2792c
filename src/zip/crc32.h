// CRC-32 as ZIP archives carry it (the reflected polynomial 0xEDB88320), fed piece
// by piece while the bytes are sent, so that a file is read only once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumivo {

// The CRC-32 of the bytes seen so far (crc, 0 before the first) followed by size bytes at data.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace lumivo
