// The system's image codecs as thumbnails use them: a file's bytes decoded with the
// decoder's own downscaling and shrunk into a box, and a small picture encoded as
// JPEG. libjpeg-turbo, libpng, giflib, libwebp and libheif on Linux; the Windows
// Imaging Component on Windows.
#pragma once

#include <cstdint>

#include "base/gbk_text.h"
#include "thumb/thumb_picture.h"

namespace lumivo {

// Image formats told by a file's first bytes.
enum class ImageFormat { Unknown, Jpeg, Png, Gif, WebP, Heif };

// The format file's first bytes show, whatever its name says.
ImageFormat FormatOf(const Bytes& file);

// The pixels a picture's header claims (width times height), read from the bytes
// alone for JPEG, PNG, GIF and WebP; 0 when they do not tell (HEIF, broken headers).
std::int64_t HeaderPixels(const Bytes& file);

// Decodes file (a JPEG, PNG, GIF, WebP or HEIF picture; GIF's first frame) into a
// picture fitted into a side x side box, transparent parts on white. False, cheaply
// and before any large allocation, when its header gives more than kMaxSourcePixels,
// and false for a format this system cannot decode or a picture that is broken
// before its first row. Orientation is the caller's, except for HEIF, whose own
// transforms the decoder applies.
bool DecodeIntoBox(const Bytes& file, int side, Picture& out);

// picture as a baseline JPEG of the given quality (1 to 100); empty on failure.
Bytes EncodeJpeg(const Picture& picture, int quality);

}  // namespace lumivo
