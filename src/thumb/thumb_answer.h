// Thumbnails of pictures in a listed folder: a file's address with "?thumb" is
// answered with a JPEG of at most kThumbSide pixels on its long side, the right way
// up, made on request and kept in a bounded memory cache; what cannot be decoded gets
// a small picture icon instead, never an error.
#pragma once

#include <cstddef>

#include "base/file_sys.h"
#include "http/answers.h"
#include "http/request.h"
#include "http/responses.h"

namespace lumivo {

constexpr std::size_t kThumbCacheBytes = 64 * 1024 * 1024;  // memory all kept thumbnails may take
constexpr int kThumbQuality = 82;  // JPEG quality: sharp at phone-grid sizes, ~10 KB a thumbnail
// Files larger than this are not read for a thumbnail (their icon is given): a
// photo is far smaller, and the whole file is held while it is decoded.
constexpr std::int64_t kMaxThumbSourceBytes = 64LL * 1024 * 1024;
// Seconds a client may show its copy without asking again; it revalidates after.
constexpr int kThumbFreshSeconds = 24 * 60 * 60;

// Whether request asks for a file's thumbnail (its query names "thumb").
bool AsksThumbnail(const HttpRequest& request);

// The answer to a thumbnail request for the file at path, open in file: 304 when
// the client holds this version, else 200 with image/jpeg, the file's Last-Modified,
// an ETag of the file's validators marked as a thumbnail's, and a Cache-Control that
// lets the client keep it. A picture that cannot be made answers with the icon.
Answer ThumbnailAnswer(const ResponseTexts& texts, const HttpRequest& request, const LocalPath& path,
                       ReadOnlyFile& file);

// The JPEG thumbnail of an image file's bytes (orientation applied), or the icon when
// they cannot be decoded.
Bytes MakeThumbnail(const Bytes& file);

// The icon given for a picture that cannot be decoded: a small JPEG made once.
const Bytes& PictureIcon();

// The bytes the thumbnail cache holds now, for measurements.
std::size_t ThumbCacheHeldBytes();

}  // namespace lumivo
