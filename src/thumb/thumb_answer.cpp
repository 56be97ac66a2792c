#include "thumb/thumb_answer.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "http/query.h"
#include "http/validators.h"
#include "thumb/thumb_cache.h"
#include "thumb/thumb_codec.h"
#include "thumb/thumb_picture.h"

namespace lumivo {
namespace {

constexpr int kIconSide = 64;  // pixels each way of the icon for undecodable pictures
// Marks a thumbnail's tag apart from the file's own, which names the file's bytes.
constexpr char kThumbTagMark[] = "-thumb";
const Text kThumbType = "image/jpeg";

ThumbCache& Cache() {
  static ThumbCache cache(kThumbCacheBytes);
  return cache;
}

// As many pictures are made at once as the machine has cores: a phone scrolling a
// folder of thousands asks for dozens at a time, and the rest wait their turn.
DecodeGate& Gate() {
  static DecodeGate gate(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  return gate;
}

// A framed landscape, a sun over a hill, in greys and a little blue.
Picture DrawIcon() {
  Picture icon;
  icon.width = icon.height = kIconSide;
  icon.rgb.resize(static_cast<std::size_t>(kIconSide) * kIconSide * 3);
  for (int y = 0; y < kIconSide; ++y) {
    for (int x = 0; x < kIconSide; ++x) {
      std::uint8_t r = 236, g = 238, b = 242;  // the page behind
      const bool inFrame = x >= 8 && x < 56 && y >= 14 && y < 50;
      const bool onBorder = inFrame && (x < 11 || x >= 53 || y < 17 || y >= 47);
      if (onBorder) {
        r = 120, g = 128, b = 140;
      } else if (inFrame) {
        r = 200, g = 220, b = 240;  // sky
        if ((x - 22) * (x - 22) + (y - 25) * (y - 25) <= 16) r = 250, g = 210, b = 90;  // sun
        if (y >= 47 - (x < 36 ? (x - 11) : (53 - x)) * 2 / 3 && y > 30) r = 110, g = 150, b = 110;  // hill
      }
      std::uint8_t* pixel = &icon.rgb[(static_cast<std::size_t>(y) * kIconSide + x) * 3];
      pixel[0] = r, pixel[1] = g, pixel[2] = b;
    }
  }
  return icon;
}

// The file's whole bytes, or nothing when it is too large or cannot be read whole.
bool ReadWhole(ReadOnlyFile& file, Bytes& bytes) {
  constexpr std::size_t kPiece = 1 << 20;
  if (file.Length() > kMaxThumbSourceBytes || !file.Seek(0)) return false;
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(file.Length()));
  while (!file.AtEnd()) {
    const Bytes piece = file.Read(kPiece);
    if (piece.empty()) return false;
    bytes += piece;
  }
  return true;
}

}  // namespace

bool AsksThumbnail(const HttpRequest& request) { return QueryHasKey(request.query, "thumb"); }

const Bytes& PictureIcon() {
  static const Bytes icon = EncodeJpeg(DrawIcon(), kThumbQuality);
  return icon;
}

Bytes MakeThumbnail(const Bytes& file) {
  Picture picture;
  if (!DecodeIntoBox(file, kThumbSide, picture)) return PictureIcon();
  // HEIF's own transforms were applied by its decoder; only a JPEG's EXIF is read here.
  if (FormatOf(file) == ImageFormat::Jpeg) picture = Oriented(picture, JpegOrientation(file));
  Bytes jpeg = EncodeJpeg(picture, kThumbQuality);
  return jpeg.empty() ? PictureIcon() : jpeg;
}

std::size_t ThumbCacheHeldBytes() { return Cache().HeldBytes(); }

Answer ThumbnailAnswer(const ResponseTexts& texts, const HttpRequest& request, const LocalPath& path,
                       ReadOnlyFile& file) {
  FileValidators validators = ValidatorsOf(file.Length(), file.Modified());
  if (validators.etag.size() >= 2) validators.etag.insert(validators.etag.size() - 1, kThumbTagMark);
  if (IsNotModified(request, validators)) return NotModifiedAnswer(texts, validators);

  // The same file reached through another web root or encoding is another entry.
  const Text key = path.Whole() + '\0' + static_cast<char>('0' + static_cast<int>(path.encoding)) + '\0' +
                   validators.etag;
  std::shared_ptr<const Bytes> thumbnail = Cache().Get(key);
  if (!thumbnail) {
    const DecodeGate::Pass pass(Gate());
    // Made meanwhile by a worker the gate let through first.
    thumbnail = Cache().Get(key);
    if (!thumbnail) {
      Bytes bytes;
      thumbnail = std::make_shared<const Bytes>(ReadWhole(file, bytes) ? MakeThumbnail(bytes) : PictureIcon());
      Cache().Put(key, thumbnail);
    }
  }
  Answer answer = PageAnswer(texts, std::move(thumbnail), kThumbType, validators);
  // A grid of thousands is not asked for again on every visit.
  const Text privateLine = "Cache-control: private\r\n";
  const std::size_t at = answer.header.find(privateLine);
  if (at != Bytes::npos) {
    answer.header.replace(at, privateLine.size(),
                          "Cache-control: private, max-age=" + std::to_string(kThumbFreshSeconds) + "\r\n");
  }
  return answer;
}

}  // namespace lumivo
