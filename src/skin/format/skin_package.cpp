/*
 * Checks a skin package's header and LZMA properties bytes, reads the unpacked size the header
 * states, and passes the stream on to LzmaUnpack. UnpackPackage calls PackageUnpackedSize first,
 * so no stream is decoded unless both fixed byte runs match.
 */
#include "skin/format/skin_package.h"

#include <cstring>

#include "skin/format/lzma_decoder.h"

namespace lumivo::skin {

bool PackageUnpackedSize(const void* package, std::size_t size, std::uint32_t& unpacked) {
  if (package == nullptr || size < kPackageHeaderSize + sizeof kLzmaProperties) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(package);
  if (std::memcmp(bytes, kPackageMagic, sizeof kPackageMagic) != 0) return false;
  if (std::memcmp(bytes + kPackageHeaderSize, kLzmaProperties, sizeof kLzmaProperties) != 0) return false;
  // Bytes 6 to 9 hold the size, least significant first: 00 01 00 00 gives 256.
  unpacked = static_cast<std::uint32_t>(bytes[6]) | static_cast<std::uint32_t>(bytes[7]) << 8 |
             static_cast<std::uint32_t>(bytes[8]) << 16 | static_cast<std::uint32_t>(bytes[9]) << 24;
  return true;
}

bool UnpackPackage(const void* package, std::size_t size, std::vector<std::uint8_t>& out) {
  out.clear();
  std::uint32_t unpacked = 0;
  if (!PackageUnpackedSize(package, size, unpacked)) return false;
  const auto* stream = static_cast<const std::uint8_t*>(package) + kPackageHeaderSize;
  // The stream handed on begins with the properties bytes.
  return LzmaUnpack(stream, size - kPackageHeaderSize, unpacked, out);
}

}  // namespace lumivo::skin
