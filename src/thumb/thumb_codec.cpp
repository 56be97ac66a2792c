#include "thumb/thumb_codec.h"

#include <string_view>

namespace lumivo {

ImageFormat FormatOf(const Bytes& file) {
  auto startsWith = [&file](std::size_t at, std::string_view mark) {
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

}  // namespace lumivo
