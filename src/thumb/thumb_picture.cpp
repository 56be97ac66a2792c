/*
 * Sizes a picture to fit a square box, averages decoded rows down to that size, and reads and
 * applies a JPEG's EXIF orientation. A decoder takes FitInto's size for the box, builds a Shrinker
 * from the source and box sizes, feeds every source row top to bottom through AddRow or
 * AddRgbaRow, then calls Take once. The Shrinker keeps running sums for one output row at a time
 * and writes that row out when its last source row has come. JpegOrientation reads the tag from
 * the raw file, and Oriented turns or mirrors a picture by it.
 */
#include "thumb/thumb_picture.h"

#include <algorithm>

namespace lumivo {

PictureSize FitInto(int width, int height, int side) {
  // A picture already inside the box keeps its size and is never enlarged; sides of 0 or less come
  // back as 1.
  if (width <= side && height <= side) return {std::max(width, 1), std::max(height, 1)};
  // The long side becomes side; the other is rounded, so a 4:3 photo stays 4:3.
  if (width >= height) {
    // Half the long side is added before dividing, so the short side is rounded to nearest: 4000
    // by 3000 into 256 gives (768000 + 2000) / 4000 = 192.
    const std::int64_t other = (static_cast<std::int64_t>(height) * side + width / 2) / width;
    return {side, static_cast<int>(std::max<std::int64_t>(other, 1))};
  }
  const std::int64_t other = (static_cast<std::int64_t>(width) * side + height / 2) / height;
  return {static_cast<int>(std::max<std::int64_t>(other, 1)), side};
}

Shrinker::Shrinker(int fromWidth, int fromHeight, int toWidth, int toHeight)
    : fromWidth_(fromWidth), fromHeight_(fromHeight) {
  // The output never exceeds the source, so every output column and row gets at least one source
  // column and row.
  out_.width = std::clamp(toWidth, 1, std::max(fromWidth, 1));
  out_.height = std::clamp(toHeight, 1, std::max(fromHeight, 1));
  // Starts white, so output rows no source row reaches stay white.
  out_.rgb.assign(static_cast<std::size_t>(out_.width) * out_.height * 3, 255);
  columnOf_.resize(static_cast<std::size_t>(std::max(fromWidth, 0)));
  columnsIn_.assign(static_cast<std::size_t>(out_.width), 0);
  for (int x = 0; x < fromWidth; ++x) {
    // 10 source columns into 4 map to 0,0,0,1,1,2,2,2,3,3, so columnsIn_ holds 3,2,3,2.
    const int column = static_cast<int>(static_cast<std::int64_t>(x) * out_.width / fromWidth);
    columnOf_[static_cast<std::size_t>(x)] = column;
    ++columnsIn_[static_cast<std::size_t>(column)];
  }
  sums_.assign(static_cast<std::size_t>(out_.width) * 3, 0);
}

void Shrinker::AddRow(const std::uint8_t* rgb) {
  // Rows past the source's height, or after the last output row, are ignored.
  if (sourceRow_ >= fromHeight_ || outRow_ >= out_.height) return;
  for (int x = 0; x < fromWidth_; ++x) {
    std::uint64_t* sum = &sums_[static_cast<std::size_t>(columnOf_[static_cast<std::size_t>(x)]) * 3];
    sum[0] += rgb[0];
    sum[1] += rgb[1];
    sum[2] += rgb[2];
    rgb += 3;
  }
  ++rowsSummed_;
  ++sourceRow_;
  // The output row ends where the next one's first source row begins.
  const std::int64_t nextStart = (static_cast<std::int64_t>(outRow_) + 1) * fromHeight_ / out_.height;
  // Output row r ends before source row (r + 1) × fromHeight / outHeight: 10 rows into 4 group as
  // 0–1, 2–4, 5–6 and 7–9.
  if (sourceRow_ >= nextStart) FinishRow();
}

void Shrinker::AddRgbaRow(const std::uint8_t* rgba) {
  rgbRow_.resize(static_cast<std::size_t>(fromWidth_) * 3);
  for (int x = 0; x < fromWidth_; ++x) {
    const unsigned alpha = rgba[3];
    for (int c = 0; c < 3; ++c) {
      // Blended onto white and rounded: alpha 0 gives 255, and black at alpha 128 gives (255 × 127
      // + 127) / 255 = 127.
      rgbRow_[static_cast<std::size_t>(x) * 3 + c] =
          static_cast<std::uint8_t>((rgba[c] * alpha + 255 * (255 - alpha) + 127) / 255);
    }
    rgba += 4;
  }
  AddRow(rgbRow_.data());
}

void Shrinker::FinishRow() {
  std::uint8_t* row = &out_.rgb[static_cast<std::size_t>(outRow_) * out_.width * 3];
  for (int x = 0; x < out_.width; ++x) {
    // Each average divides by the pixels summed, columns times rows; a count of 0 leaves white.
    const std::uint64_t count = static_cast<std::uint64_t>(columnsIn_[static_cast<std::size_t>(x)]) * rowsSummed_;
    for (int c = 0; c < 3; ++c) {
      std::uint64_t& sum = sums_[static_cast<std::size_t>(x) * 3 + c];
      row[x * 3 + c] = static_cast<std::uint8_t>(count ? (sum + count / 2) / count : 255);
      sum = 0;
    }
  }
  rowsSummed_ = 0;
  ++outRow_;
}

Picture Shrinker::Take() {
  // Closes a row left partly summed when the source stopped early; out_ is moved out, so the
  // Shrinker is spent.
  if (rowsSummed_ > 0 && outRow_ < out_.height) FinishRow();
  return std::move(out_);
}

namespace {

// Reads a TIFF integer of bytes bytes at at, in the byte order the header named.
std::uint32_t TiffNumber(const Bytes& data, std::size_t at, int bytes, bool bigEndian) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    // Index order sets the byte order: bytes 12 34 read as 0x1234 big-endian and 0x3412
    // little-endian. No bounds are checked; callers keep at plus bytes within data.
    const std::uint32_t byte = static_cast<unsigned char>(data[at + (bigEndian ? i : bytes - 1 - i)]);
    value = (value << 8) | byte;
  }
  return value;
}

// The orientation tag of an EXIF block's first folder (IFD0); 1 when absent.
int ExifBlockOrientation(const Bytes& tiff) {
  constexpr std::uint32_t kOrientationTag = 0x0112;
  constexpr std::uint32_t kShortType = 3;
  constexpr std::size_t kEntryBytes = 12;
  if (tiff.size() < 8) return 1;
  bool bigEndian = false;
  if (tiff.compare(0, 2, "MM") == 0) {
    bigEndian = true;
  } else if (tiff.compare(0, 2, "II") != 0) {
    return 1;
  }
  const std::uint32_t folder = TiffNumber(tiff, 4, 4, bigEndian);
  if (folder > tiff.size() || tiff.size() - folder < 2) return 1;
  const std::uint32_t entries = TiffNumber(tiff, folder, 2, bigEndian);
  for (std::uint32_t i = 0; i < entries; ++i) {
    // Entries follow the two-byte count, 12 bytes each: tag, type, count and value, a short value
    // sitting in the value's first two bytes.
    const std::size_t at = folder + 2 + i * kEntryBytes;
    if (at + kEntryBytes > tiff.size()) return 1;
    if (TiffNumber(tiff, at, 2, bigEndian) != kOrientationTag) continue;
    // An orientation stored as any type but short gives 1.
    if (TiffNumber(tiff, at + 2, 2, bigEndian) != kShortType) return 1;
    const std::uint32_t value = TiffNumber(tiff, at + 8, 2, bigEndian);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

}  // namespace

int JpegOrientation(const Bytes& file) {
  constexpr unsigned char kStartOfScan = 0xDA;
  constexpr unsigned char kApp1 = 0xE1;
  const Text kExifMark("Exif\0\0", 6);
  if (file.size() < 4 || static_cast<unsigned char>(file[0]) != 0xFF || static_cast<unsigned char>(file[1]) != 0xD8) {
    return 1;
  }
  std::size_t at = 2;
  // Segments until the image data: each is FF, a marker and a big-endian length.
  while (at + 4 <= file.size()) {
    // Anything but FF where a marker should begin ends the walk with 1.
    if (static_cast<unsigned char>(file[at]) != 0xFF) return 1;
    const unsigned char marker = static_cast<unsigned char>(file[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == kStartOfScan || marker == 0xD9) return 1;
    // The length counts its own two bytes but not the marker's, so the next segment starts at at +
    // 2 + length.
    const std::size_t length = TiffNumber(file, at + 2, 2, true);
    if (length < 2 || at + 2 + length > file.size()) return 1;
    // Only an APP1 that begins with the Exif mark is read; the block after the mark goes on
    // without the length field and mark.
    if (marker == kApp1 && length >= 2 + kExifMark.size() && file.compare(at + 4, kExifMark.size(), kExifMark) == 0) {
      return ExifBlockOrientation(file.substr(at + 4 + kExifMark.size(), length - 2 - kExifMark.size()));
    }
    at += 2 + length;
  }
  return 1;
}

Picture Oriented(const Picture& picture, int orientation) {
  if (orientation < 2 || orientation > 8) return picture;
  const int w = picture.width;
  const int h = picture.height;
  // Orientations 5 to 8 cross a diagonal, so width and height trade places.
  const bool swaps = orientation >= 5;
  Picture out;
  out.width = swaps ? h : w;
  out.height = swaps ? w : h;
  out.rgb.resize(picture.rgb.size());
  for (int oy = 0; oy < out.height; ++oy) {
    for (int ox = 0; ox < out.width; ++ox) {
      // Output pixel (ox, oy) is filled from source (x, y): for 6 with a 4 by 3 source the output
      // is 3 by 4, and its top-left comes from (0, 2), the source's bottom-left.
      int x = ox;
      int y = oy;
      switch (orientation) {
        case 2: x = w - 1 - ox; break;                   // mirrored left to right
        case 3: x = w - 1 - ox; y = h - 1 - oy; break;   // upside down
        case 4: y = h - 1 - oy; break;                   // mirrored top to bottom
        case 5: x = oy; y = ox; break;                   // mirrored along the main diagonal
        case 6: x = oy; y = h - 1 - ox; break;           // held a quarter turn left: turn right
        case 7: x = w - 1 - oy; y = h - 1 - ox; break;   // mirrored along the other diagonal
        case 8: x = w - 1 - oy; y = ox; break;           // held a quarter turn right: turn left
        default: break;
      }
      const std::size_t from = (static_cast<std::size_t>(y) * w + x) * 3;
      const std::size_t to = (static_cast<std::size_t>(oy) * out.width + ox) * 3;
      out.rgb[to] = picture.rgb[from];
      out.rgb[to + 1] = picture.rgb[from + 1];
      out.rgb[to + 2] = picture.rgb[from + 2];
    }
  }
  return out;
}

}  // namespace lumivo
