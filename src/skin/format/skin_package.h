// The outer form of a skin package: ".SKN", 00 03, the unpacked size as 32-bit
// little-endian, then an LZMA1 stream with its properties 5D 00 00 80 00.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumivo::skin {

constexpr std::size_t kPackageHeaderSize = 10;
constexpr std::uint8_t kPackageMagic[6] = {'.', 'S', 'K', 'N', 0x00, 0x03};
constexpr std::uint8_t kLzmaProperties[5] = {0x5D, 0x00, 0x00, 0x80, 0x00};

// The unpacked size a package's header states; false when the header is not the package form.
bool PackageUnpackedSize(const void* package, std::size_t size, std::uint32_t& unpacked);

// The unpacked content of a package; false, with out empty, when the outer form or the stream is broken.
bool UnpackPackage(const void* package, std::size_t size, std::vector<std::uint8_t>& out);

}  // namespace lumivo::skin
