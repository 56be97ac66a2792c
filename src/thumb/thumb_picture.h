// Small RGB pictures for thumbnails: the box a picture is fitted into, the shrinker
// that averages a source's rows into it as a decoder gives them, the EXIF orientation
// of a JPEG and the turn or mirror that puts a picture the right way up.
#pragma once

#include <cstdint>
#include <vector>

#include "base/gbk_text.h"

namespace lumivo {

constexpr int kThumbSide = 256;  // pixels on a thumbnail's long side, at most
// Pixels of a source beyond which no thumbnail is tried: a bigger header is far more
// likely a decompression bomb than a photo (cameras give well under this).
constexpr std::int64_t kMaxSourcePixels = 100'000'000;
// Bytes a decoder may hold for a whole source at once, for formats that cannot be
// read row by row (interlaced PNG, HEIC): several decode at once.
constexpr std::int64_t kMaxWholeSourceBytes = 128LL * 1024 * 1024;

// An 8-bit RGB picture, rows from the top, three bytes a pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

struct PictureSize {
  int width = 0;
  int height = 0;
};

// The size of a width x height picture fitted into a side x side box, its aspect
// kept and never enlarged; at least one pixel each way.
PictureSize FitInto(int width, int height, int side);

// Averages a source of fromWidth x fromHeight RGB rows, given top to bottom, into a
// picture of toWidth x toHeight (each no larger than the source's): each pixel is
// the mean of the source pixels it covers. Holds one output row of sums at a time.
class Shrinker {
 public:
  Shrinker(int fromWidth, int fromHeight, int toWidth, int toHeight);
  // Adds the next source row: fromWidth pixels, three bytes each. Rows beyond the
  // source's height are ignored.
  void AddRow(const std::uint8_t* rgb);
  // Adds the next row of fromWidth RGBA pixels, put over white.
  void AddRgbaRow(const std::uint8_t* rgba);
  // The picture made; rows the source never gave stay white.
  Picture Take();

 private:
  void FinishRow();

  int fromWidth_;
  int fromHeight_;
  int sourceRow_ = 0;  // source rows added so far
  int outRow_ = 0;     // the output row being summed
  int rowsSummed_ = 0;
  std::vector<int> columnOf_;       // the output column of each source column
  std::vector<int> columnsIn_;      // source columns in each output column
  std::vector<std::uint64_t> sums_;  // the output row's sums, three a pixel
  std::vector<std::uint8_t> rgbRow_;  // an RGBA row put over white
  Picture out_;
};

// The EXIF orientation (1 to 8) a JPEG's bytes carry in their APP1 segment; 1 when
// they carry none or an invalid one.
int JpegOrientation(const Bytes& file);

// picture turned and mirrored as an EXIF orientation says the camera held it, so
// that it shows the right way up (5 to 8 swap width and height).
Picture Oriented(const Picture& picture, int orientation);

}  // namespace lumivo
