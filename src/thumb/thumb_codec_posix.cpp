// The codecs through libjpeg-turbo, libpng, giflib, libwebp and libheif. libjpeg and
// libpng report errors by a long jump back into the function that set it: every
// object with a destructor there is made before the jump's target is set.
#include "thumb/thumb_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include <gif_lib.h>
#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>
#include <webp/decode.h>

namespace lumivo {
namespace {

// Rejects a zero or negative side as well as too many pixels; the product is taken in 64 bits, so
// two large 32-bit sides cannot wrap.
bool TooManyPixels(std::int64_t width, std::int64_t height) {
  return width <= 0 || height <= 0 || width * height > kMaxSourcePixels;
}

// libjpeg's error manager that jumps back instead of ending the process, and keeps
// warnings (a file cut short is drawn as far as it goes) quiet.
struct JpegError {
  // Must stay the first member: JpegFail turns libjpeg's err pointer, which points at this
  // manager, back into the whole JpegError.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Replaces error_exit, which would otherwise end the process; the jump lands in the caller's
// setjmp branch, which destroys the libjpeg object and fails.
void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr) {}

bool DecodeJpeg(const Bytes& file, int side, Picture& out) {
  jpeg_decompress_struct info;
  JpegError error;
  std::optional<Shrinker> shrinker;
  std::vector<std::uint8_t> row;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegFail;
  error.manager.output_message = JpegQuiet;
  // Reached a second time only through JpegFail: a bad header or broken data anywhere below ends
  // here with false.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(file.data()), static_cast<unsigned long>(file.size()));
  // TRUE makes a file holding no image an error rather than a silent return.
  jpeg_read_header(&info, TRUE);
  // The header's own sizes, judged before any row buffer exists; a zero side fails here too.
  if (TooManyPixels(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // The decoder's own scaling (n/8) to the smallest size of at least twice the box,
  // which the shrinker then averages down: a twelfth of the work of a full decode.
  const unsigned longSide = std::max(info.image_width, info.image_height);
  // Rounded up, so the scaled long side is never below twice the box: a 4000-pixel long side and a
  // 256 box give (4096 + 3999) / 4000 = 2, a 1000-pixel decode. A picture under twice the box
  // gives more than 8 and is clamped to full size.
  unsigned eighths = (2u * static_cast<unsigned>(side) * 8 + longSide - 1) / longSide;
  info.scale_num = std::clamp(eighths, 1u, 8u);
  info.scale_denom = 8;
  // CMYK and YCCK both come out as CMYK and are turned into RGB by hand below; every other colour
  // space the library converts to RGB itself.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);
  const int width = static_cast<int>(info.output_width);
  const int height = static_cast<int>(info.output_height);
  // The box is fitted to the size the scaled decode returns, not the header's size.
  const PictureSize box = FitInto(width, height, side);
  shrinker.emplace(width, height, box.width, box.height);
  // Sized for output_components per pixel, four for CMYK; the CMYK conversion then packs RGB into
  // the front of the same buffer.
  row.resize(static_cast<std::size_t>(width) * info.output_components);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    // A call that yields no row ends the loop; the rows added so far stay in the shrinker.
    if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
    if (cmyk) {
      // Photoshop's CMYK JPEGs store the inks inverted (the Adobe marker says so).
      const bool inverted = info.saw_Adobe_marker;
      // Packing in place holds because pixel x writes bytes 3x to 3x+2, never past the bytes 4x to
      // 4x+3 it has just read, and later pixels read further on.
      for (int x = 0; x < width; ++x) {
        unsigned k = row[x * 4 + 3];
        if (!inverted) k = 255 - k;
        for (int c = 0; c < 3; ++c) {
          unsigned ink = row[x * 4 + c];
          if (!inverted) ink = 255 - ink;
          // Each channel becomes ink times black over 255: 255 and 255 give 255, a 0 in either
          // gives 0.
          row[x * 3 + c] = static_cast<std::uint8_t>(ink * k / 255);
        }
      }
    }
    shrinker->AddRow(row.data());
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // Rows never delivered stay white; Take also closes a last partly summed row.
  out = shrinker->Take();
  return true;
}

// Hands libpng the file's bytes from memory.
struct PngSource {
  // Borrowed: the file must outlive the decode. GifRead uses the same struct.
  const Bytes* file;
  std::size_t at;
};

void PngRead(png_structp png, png_bytep data, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // A request past the end is an error, not a short read: png_error goes through PngFail to
  // DecodePng's cleanup. The subtraction cannot wrap, since at never passes the size.
  if (source->file->size() - source->at < length) png_error(png, "cut short");
  std::memcpy(data, source->file->data() + source->at, length);
  source->at += length;
}

void PngQuiet(png_structp, png_const_charp) {}
// Jumps to the setjmp in DecodePng; libpng needs an error handler that does not return.
[[noreturn]] void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

bool DecodePng(const Bytes& file, int side, Picture& out) {
  PngSource source{&file, 0};
  std::optional<Shrinker> shrinker;
  std::vector<std::uint8_t> pixels;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // A missing info struct and any later jump both land here; png_destroy_read_struct frees
  // whichever of the two exists.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, PngRead);
  png_read_info(png, info);
  const std::int64_t width = png_get_image_width(png, info);
  const std::int64_t height = png_get_image_height(png, info);
  // png_error serves as an early exit: it jumps to the cleanup above and DecodePng returns false.
  if (TooManyPixels(width, height)) png_error(png, "too large");
  // Whatever the file holds becomes 8-bit RGB, or RGBA when it has transparency.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  // Asking for interlace handling makes libpng deliver complete rows; more than one pass means the
  // file is interlaced.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t channels = png_get_channels(png, info);
  // Any other layout is refused through the error jump rather than read with a wrong row size.
  if (channels != 3 && channels != 4) png_error(png, "unexpected layout");
  const std::size_t rowBytes = static_cast<std::size_t>(width) * channels;
  const PictureSize box = FitInto(static_cast<int>(width), static_cast<int>(height), side);
  shrinker.emplace(static_cast<int>(width), static_cast<int>(height), box.width, box.height);
  if (passes == 1) {
    pixels.resize(rowBytes);
    for (std::int64_t y = 0; y < height; ++y) {
      png_read_row(png, pixels.data(), nullptr);
      channels == 4 ? shrinker->AddRgbaRow(pixels.data()) : shrinker->AddRow(pixels.data());
    }
  } else {
    // An interlaced picture's rows are complete only after its last pass.
    if (static_cast<std::int64_t>(rowBytes) * height > kMaxWholeSourceBytes) png_error(png, "too large interlaced");
    pixels.resize(rowBytes * static_cast<std::size_t>(height));
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (std::int64_t y = 0; y < height; ++y) rows[static_cast<std::size_t>(y)] = &pixels[rowBytes * y];
    png_read_image(png, rows.data());
    for (std::int64_t y = 0; y < height; ++y) {
      channels == 4 ? shrinker->AddRgbaRow(rows[y]) : shrinker->AddRow(rows[y]);
    }
  }
  // Reached only without a jump; the failure path destroys the structs itself.
  png_destroy_read_struct(&png, &info, nullptr);
  out = shrinker->Take();
  return true;
}

// Hands giflib the file's bytes from memory.
int GifRead(GifFileType* gif, GifByteType* data, int length) {
  auto* source = static_cast<PngSource*>(gif->UserData);
  // Copies at most what remains, so reads near the end return fewer bytes, zero at the end; it
  // never fails itself.
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(length), source->file->size() - source->at);
  std::memcpy(data, source->file->data() + source->at, count);
  source->at += count;
  return static_cast<int>(count);
}

// Deleter for the unique_ptr below; DGifCloseFile's error code is ignored.
struct GifClose {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// The first frame of a GIF, on white where it is transparent.
bool DecodeGif(const Bytes& file, int side, Picture& out) {
  PngSource source{&file, 0};
  int error = 0;
  std::unique_ptr<GifFileType, GifClose> gif(DGifOpen(&source, GifRead, &error));
  // The logical screen's size is checked first, the frame's own size again below.
  if (!gif || TooManyPixels(gif->SWidth, gif->SHeight)) return false;
  // -1 matches no index, so without a graphics control block no pixel is transparent.
  int transparent = -1;
  for (;;) {
    GifRecordType record;
    // Records are read until the first image; a read error or the stream's end before any image
    // fails.
    if (DGifGetRecordType(gif.get(), &record) != GIF_OK) return false;
    if (record == TERMINATE_RECORD_TYPE) return false;
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK) return false;
      // Every sub-block is read to its end, whatever the extension, so the stream stays aligned
      // for the next record.
      while (block) {
        GraphicsControlBlock control;
        if (code == GRAPHICS_EXT_FUNC_CODE && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
          // A later control block overrides an earlier one, so the last one before the image
          // applies.
          transparent = control.TransparentColor;
        }
        if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK) return false;
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) != GIF_OK) return false;
    const GifImageDesc& image = gif->Image;
    // The frame's own size, which may differ from the screen's; the thumbnail shows the frame
    // alone.
    if (TooManyPixels(image.Width, image.Height)) return false;
    // The frame's local colour table wins over the global one; with neither, the decode fails.
    const ColorMapObject* colours = image.ColorMap ? image.ColorMap : gif->SColorMap;
    if (!colours) return false;
    const std::size_t width = static_cast<std::size_t>(image.Width);
    const std::size_t height = static_cast<std::size_t>(image.Height);
    // Interlaced rows come in four passes; the frame's indexes are kept whole.
    std::vector<GifPixelType> indexes(image.Interlace ? width * height : width);
    auto lineAt = [&](std::size_t y) { return image.Interlace ? &indexes[width * y] : indexes.data(); };
    const PictureSize box = FitInto(image.Width, image.Height, side);
    Shrinker shrinker(image.Width, image.Height, box.width, box.height);
    std::vector<std::uint8_t> rgb(width * 3);
    auto addRow = [&](const GifPixelType* line) {
      for (std::size_t x = 0; x < width; ++x) {
        const int index = line[x];
        // Transparent indexes and those past the colour table's end both become white.
        if (index == transparent || index >= colours->ColorCount) {
          rgb[x * 3] = rgb[x * 3 + 1] = rgb[x * 3 + 2] = 255;
        } else {
          rgb[x * 3] = colours->Colors[index].Red;
          rgb[x * 3 + 1] = colours->Colors[index].Green;
          rgb[x * 3 + 2] = colours->Colors[index].Blue;
        }
      }
      shrinker.AddRow(rgb.data());
    };
    if (image.Interlace) {
      constexpr std::size_t kStart[] = {0, 4, 2, 1};
      constexpr std::size_t kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        // A 10-row frame arrives as rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9; one failed
        // line fails the frame, since rows are added only after the last pass.
        for (std::size_t y = kStart[pass]; y < height; y += kStep[pass]) {
          if (DGifGetLine(gif.get(), lineAt(y), image.Width) != GIF_OK) return false;
        }
      }
      // Added top to bottom only now, the order the shrinker needs.
      for (std::size_t y = 0; y < height; ++y) addRow(lineAt(y));
    } else {
      for (std::size_t y = 0; y < height; ++y) {
        // A frame cut short keeps the rows that came.
        if (DGifGetLine(gif.get(), indexes.data(), image.Width) != GIF_OK) break;
        addRow(indexes.data());
      }
    }
    out = shrinker.Take();
    return true;
  }
}

bool DecodeWebP(const Bytes& file, int side, Picture& out) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  const auto* data = reinterpret_cast<const std::uint8_t*>(file.data());
  // Reads only the header, size and alpha, before any pixel is decoded.
  if (WebPGetFeatures(data, file.size(), &config.input) != VP8_STATUS_OK) return false;
  const int width = config.input.width;
  const int height = config.input.height;
  if (TooManyPixels(width, height)) return false;
  // libwebp scales while it decodes, to twice the box; the shrinker averages the rest.
  const PictureSize scaled = FitInto(width, height, 2 * side);
  // Scaling is asked for only when it shrinks, since FitInto never enlarges: 3000 by 2000 with a
  // 256 box scales to 512 by 341.
  if (scaled.width < width) {
    config.options.use_scaling = 1;
    config.options.scaled_width = scaled.width;
    config.options.scaled_height = scaled.height;
  }
  const bool alpha = config.input.has_alpha != 0;
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  if (WebPDecode(data, file.size(), &config) != VP8_STATUS_OK) {
    WebPFreeDecBuffer(&config.output);  // whatever a failed decode left
    return false;
  }
  const WebPRGBABuffer& buffer = config.output.u.RGBA;
  const int outWidth = config.output.width;
  const int outHeight = config.output.height;
  // The decoder's output size, scaled or not; 512 by 341 fits into 256 by 171, so the shrinker
  // averages about two by two pixels into each.
  const PictureSize box = FitInto(outWidth, outHeight, side);
  Shrinker shrinker(outWidth, outHeight, box.width, box.height);
  for (int y = 0; y < outHeight; ++y) {
    const std::uint8_t* row = buffer.rgba + static_cast<std::size_t>(y) * buffer.stride;
    alpha ? shrinker.AddRgbaRow(row) : shrinker.AddRow(row);
  }
  WebPFreeDecBuffer(&config.output);
  out = shrinker.Take();
  return true;
}

struct HeifContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifHandleFree {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct HeifImageFree {
  void operator()(heif_image* image) const { heif_image_release(image); }
};

// The primary picture of a HEIF file, turned and mirrored as the file's own transforms say.
bool DecodeHeif(const Bytes& file, int side, Picture& out) {
  static std::once_flag started;
  // libheif is set up once for the process, however many threads decode.
  std::call_once(started, [] { heif_init(nullptr); });
  std::unique_ptr<heif_context, HeifContextFree> context(heif_context_alloc());
  if (!context) return false;
  // Without a copy the context reads the caller's bytes in place, so file must outlive the
  // context, which it does, as the context is freed on return.
  if (heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr).code !=
      heif_error_Ok) {
    return false;
  }
  heif_image_handle* primary = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok) return false;
  // Declared after the context and before the image, so destruction releases image, then handle,
  // then context.
  std::unique_ptr<heif_image_handle, HeifHandleFree> handle(primary);
  const std::int64_t width = heif_image_handle_get_width(handle.get());
  const std::int64_t height = heif_image_handle_get_height(handle.get());
  // HEVC has no scaled decoding: the whole picture is made, so its size is bounded.
  if (TooManyPixels(width, height) || width * height * 4 > kMaxWholeSourceBytes) return false;
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  heif_image* decoded = nullptr;
  if (heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB,
                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
          .code != heif_error_Ok) {
    return false;
  }
  std::unique_ptr<heif_image, HeifImageFree> image(decoded);
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  // The sizes are the decoded plane's, which is what the rows hold.
  const int planeWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int planeHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
  if (!plane || planeWidth <= 0 || planeHeight <= 0) return false;
  const PictureSize box = FitInto(planeWidth, planeHeight, side);
  Shrinker shrinker(planeWidth, planeHeight, box.width, box.height);
  for (int y = 0; y < planeHeight; ++y) {
    const std::uint8_t* row = plane + static_cast<std::size_t>(y) * stride;
    alpha ? shrinker.AddRgbaRow(row) : shrinker.AddRow(row);
  }
  out = shrinker.Take();
  return true;
}

}  // namespace

bool DecodeIntoBox(const Bytes& file, int side, Picture& out) {
  // HeaderPixels gives 0 for HEIF and broken headers, so those pass here and are judged by their
  // decoder.
  if (HeaderPixels(file) > kMaxSourcePixels) return false;  // each decoder checks again as it reads
  switch (FormatOf(file)) {
    case ImageFormat::Jpeg:
      return DecodeJpeg(file, side, out);
    case ImageFormat::Png:
      return DecodePng(file, side, out);
    case ImageFormat::Gif:
      return DecodeGif(file, side, out);
    case ImageFormat::WebP:
      return DecodeWebP(file, side, out);
    case ImageFormat::Heif:
      return DecodeHeif(file, side, out);
    case ImageFormat::Unknown:
      break;
  }
  return false;
}

Bytes EncodeJpeg(const Picture& picture, int quality) {
  if (picture.width <= 0 || picture.height <= 0) return Bytes();
  jpeg_compress_struct info;
  JpegError error;
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegFail;
  error.manager.output_message = JpegQuiet;
  // Reached again only through JpegFail; the buffer libjpeg allocated so far is freed with the
  // compressor.
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return Bytes();
  }
  jpeg_create_compress(&info);
  // libjpeg allocates and grows buffer as it writes; length holds the bytes written once
  // compression finishes.
  jpeg_mem_dest(&info, &buffer, &length);
  info.image_width = static_cast<JDIMENSION>(picture.width);
  info.image_height = static_cast<JDIMENSION>(picture.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Must follow in_color_space, since the defaults are chosen from it.
  jpeg_set_defaults(&info);
  // TRUE keeps the quantization tables within baseline limits at any quality.
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Row n starts at n times width times 3; picture.rgb is only read, though libjpeg's row type
    // needs the const_cast.
    JSAMPROW rows[1] = {const_cast<JSAMPLE*>(&picture.rgb[static_cast<std::size_t>(info.next_scanline) * picture.width * 3])};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes bytes(reinterpret_cast<const char*>(buffer), length);
  std::free(buffer);
  return bytes;
}

}  // namespace lumivo
