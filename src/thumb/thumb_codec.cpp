/*
 * Recognises an image's format by marks at fixed places in its first bytes, and reads the
 * picture's width times height straight from its header without decoding it. HeaderPixels asks
 * FormatOf first, then hands the bytes to that format's reader. Each reader checks the length it
 * needs, and gives 0 when the file is too short or no header is found.
 */
#include "thumb/thumb_codec.h"

#include <string_view>

namespace lumivo {

ImageFormat FormatOf(const Bytes& file) {
  auto startsWith = [&file](std::size_t at, std::string_view mark) {
    // False when the file is shorter than at plus the mark, so compare never reads past the end.
    return file.size() >= at + mark.size() && file.compare(at, mark.size(), mark) == 0;
  };
  if (startsWith(0, "\xFF\xD8\xFF")) return ImageFormat::Jpeg;
  if (startsWith(0, "\x89PNG\r\n\x1A\n")) return ImageFormat::Png;
  if (startsWith(0, "GIF87a") || startsWith(0, "GIF89a")) return ImageFormat::Gif;
  if (startsWith(0, "RIFF") && startsWith(8, "WEBP")) return ImageFormat::WebP;
  // An ISO media file whose brand names a HEIF still picture.
  if (startsWith(4, "ftyp")) {
    for (std::string_view brand : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif"}) {
      if (startsWith(8, brand)) return ImageFormat::Heif;
    }
  }
  return ImageFormat::Unknown;
}

namespace {

// Through unsigned char, so bytes from 0x80 up come out as 128 to 255, never negative.
std::uint32_t Byte(const Bytes& file, std::size_t at) { return static_cast<unsigned char>(file[at]); }

// Width times height of the first frame header (SOFn) before the image data.
std::int64_t JpegHeaderPixels(const Bytes& file) {
  // Begins after the two-byte start-of-image mark.
  std::size_t at = 2;
  while (at + 9 <= file.size() && Byte(file, at) == 0xFF) {
    const std::uint32_t marker = Byte(file, at + 1);
    // Fill bytes of 0xFF before a marker are stepped over one at a time.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Height, then width, big-endian, after the segment length and the one precision byte.
      const std::int64_t height = Byte(file, at + 5) << 8 | Byte(file, at + 6);
      const std::int64_t width = Byte(file, at + 7) << 8 | Byte(file, at + 8);
      return width * height;
    }
    // The scan or the image's end came before any frame header.
    if (marker == 0xDA || marker == 0xD9) return 0;
    // The length counts its own two bytes: a length of 16 at 2 moves to 20.
    at += 2 + (Byte(file, at + 2) << 8 | Byte(file, at + 3));
  }
  return 0;
}

std::int64_t WebPHeaderPixels(const Bytes& file) {
  constexpr std::size_t kChunk = 12;  // the first chunk's name, after "RIFF", size, "WEBP"
  if (file.size() < 30) return 0;
  if (file.compare(kChunk, 4, "VP8X") == 0) {
    // VP8X holds width minus one in 24 little-endian bits: bytes FF 0F 00 give 4096.
    const std::int64_t width = 1 + (Byte(file, 24) | Byte(file, 25) << 8 | Byte(file, 26) << 16);
    const std::int64_t height = 1 + (Byte(file, 27) | Byte(file, 28) << 8 | Byte(file, 29) << 16);
    return width * height;
  }
  if (file.compare(kChunk, 4, "VP8 ") == 0) {
    // Only the low 14 bits are the size; the top two are the scale.
    const std::int64_t width = (Byte(file, 26) | Byte(file, 27) << 8) & 0x3FFF;
    const std::int64_t height = (Byte(file, 28) | Byte(file, 29) << 8) & 0x3FFF;
    return width * height;
  }
  if (file.compare(kChunk, 4, "VP8L") == 0) {
    // The low 14 bits are width minus one, the next 14 height minus one.
    const std::uint32_t bits = Byte(file, 21) | Byte(file, 22) << 8 | Byte(file, 23) << 16 | Byte(file, 24) << 24;
    return static_cast<std::int64_t>((bits & 0x3FFF) + 1) * (((bits >> 14) & 0x3FFF) + 1);
  }
  return 0;
}

}  // namespace

std::int64_t HeaderPixels(const Bytes& file) {
  switch (FormatOf(file)) {
    case ImageFormat::Jpeg:
      return JpegHeaderPixels(file);
    case ImageFormat::Png:
      if (file.size() < 24) return 0;
      // The operands are widened to 64 bits before multiplying, so two large sides cannot
      // overflow.
      return static_cast<std::int64_t>(Byte(file, 16) << 24 | Byte(file, 17) << 16 | Byte(file, 18) << 8 |
                                       Byte(file, 19)) *
             (Byte(file, 20) << 24 | Byte(file, 21) << 16 | Byte(file, 22) << 8 | Byte(file, 23));
    case ImageFormat::Gif:
      if (file.size() < 10) return 0;
      return static_cast<std::int64_t>(Byte(file, 6) | Byte(file, 7) << 8) * (Byte(file, 8) | Byte(file, 9) << 8);
    case ImageFormat::WebP:
      return WebPHeaderPixels(file);
    // HEIF has no header reader here and gives 0, as unknown bytes do.
    case ImageFormat::Heif:
    case ImageFormat::Unknown:
      break;
  }
  return 0;
}

}  // namespace lumivo
