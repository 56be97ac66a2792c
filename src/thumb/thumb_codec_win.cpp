// The codecs through the Windows Imaging Component: its decoders (JPEG, PNG, GIF;
// WebP and HEIF where the system has their extensions), its Fant scaler, which uses
// the JPEG decoder's own reduced decoding, and its JPEG encoder. Each call joins the
// calling worker to COM's multithreaded apartment for its length.
#include "thumb/thumb_codec.h"

#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <cstring>
#include <vector>

namespace lumivo {
namespace {

// Holds one COM reference and releases it.
template <class Interface>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (pointer_) pointer_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  Interface* operator->() const { return pointer_; }
  Interface* Get() const { return pointer_; }
  Interface** Out() { return &pointer_; }
  void** OutVoid() { return reinterpret_cast<void**>(&pointer_); }

 private:
  Interface* pointer_ = nullptr;
};

// COM for the calling thread while it lives, when it was not on already in a way
// that serves (a thread of another apartment kind keeps its own).
class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  bool Usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

bool MakeFactory(ComRef<IWICImagingFactory>& factory) {
  return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    factory.OutVoid()));
}

}  // namespace

bool DecodeIntoBox(const Bytes& file, int side, Picture& out) {
  // Some decoders read the whole picture when its frame is made: the header is
  // judged first, from the bytes.
  if (FormatOf(file) == ImageFormat::Unknown || file.size() > MAXDWORD || HeaderPixels(file) > kMaxSourcePixels) {
    return false;
  }
  const ComApartment com;
  ComRef<IWICImagingFactory> factory;
  if (!com.Usable() || !MakeFactory(factory)) return false;
  ComRef<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.Out())) ||
      FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(file.data())),
                                          static_cast<DWORD>(file.size())))) {
    return false;
  }
  ComRef<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Out()))) {
    return false;
  }
  ComRef<IWICBitmapFrameDecode> frame;
  UINT width = 0;
  UINT height = 0;
  if (FAILED(decoder->GetFrame(0, frame.Out())) || FAILED(frame->GetSize(&width, &height))) return false;
  if (width == 0 || height == 0 || static_cast<std::int64_t>(width) * height > kMaxSourcePixels) return false;

  // The scaler to twice the box, then the shrinker's averages, as on other systems.
  IWICBitmapSource* source = frame.Get();
  const PictureSize scaled = FitInto(static_cast<int>(width), static_cast<int>(height), 2 * side);
  ComRef<IWICBitmapScaler> scaler;
  if (static_cast<UINT>(scaled.width) < width) {
    if (FAILED(factory->CreateBitmapScaler(scaler.Out())) ||
        FAILED(scaler->Initialize(frame.Get(), static_cast<UINT>(scaled.width), static_cast<UINT>(scaled.height),
                                  WICBitmapInterpolationModeFant))) {
      return false;
    }
    source = scaler.Get();
  }
  ComRef<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.Out())) ||
      FAILED(converter->Initialize(source, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
    return false;
  }
  const UINT stride = static_cast<UINT>(scaled.width) * 4;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * scaled.height);
  if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()), pixels.data()))) return false;
  const PictureSize box = FitInto(scaled.width, scaled.height, side);
  Shrinker shrinker(scaled.width, scaled.height, box.width, box.height);
  for (int y = 0; y < scaled.height; ++y) {
    std::uint8_t* row = &pixels[static_cast<std::size_t>(y) * stride];
    for (int x = 0; x < scaled.width; ++x) std::swap(row[x * 4], row[x * 4 + 2]);  // BGRA to RGBA
    shrinker.AddRgbaRow(row);
  }
  out = shrinker.Take();
  return true;
}

Bytes EncodeJpeg(const Picture& picture, int quality) {
  if (picture.width <= 0 || picture.height <= 0) return Bytes();
  const ComApartment com;
  ComRef<IWICImagingFactory> factory;
  if (!com.Usable() || !MakeFactory(factory)) return Bytes();
  ComRef<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.Out()))) return Bytes();
  ComRef<IWICBitmapEncoder> encoder;
  ComRef<IWICBitmapFrameEncode> frame;
  ComRef<IPropertyBag2> options;
  if (FAILED(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, encoder.Out())) ||
      FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(frame.Out(), options.Out()))) {
    return Bytes();
  }
  // The quality is a wish: an encoder without the option keeps its own.
  PROPBAG2 option{};
  wchar_t qualityName[] = L"ImageQuality";
  option.pstrName = qualityName;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_R4;
  value.fltVal = static_cast<float>(quality) / 100.0f;
  if (options.Get()) options->Write(1, &option, &value);
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (FAILED(frame->Initialize(options.Get())) ||
      FAILED(frame->SetSize(static_cast<UINT>(picture.width), static_cast<UINT>(picture.height))) ||
      FAILED(frame->SetPixelFormat(&format)) || !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
    return Bytes();
  }
  const UINT stride = static_cast<UINT>(picture.width) * 3;
  std::vector<BYTE> bgr(picture.rgb.begin(), picture.rgb.end());
  for (std::size_t at = 0; at + 2 < bgr.size(); at += 3) std::swap(bgr[at], bgr[at + 2]);
  if (FAILED(frame->WritePixels(static_cast<UINT>(picture.height), stride, static_cast<UINT>(bgr.size()),
                                bgr.data())) ||
      FAILED(frame->Commit()) || FAILED(encoder->Commit())) {
    return Bytes();
  }
  // What was written, read back from the stream's memory.
  ULARGE_INTEGER end{};
  LARGE_INTEGER none{};
  HGLOBAL memory = nullptr;
  if (FAILED(stream->Seek(none, STREAM_SEEK_CUR, &end)) || FAILED(GetHGlobalFromStream(stream.Get(), &memory))) {
    return Bytes();
  }
  const void* bytes = GlobalLock(memory);
  if (bytes == nullptr) return Bytes();
  Bytes jpeg(static_cast<const char*>(bytes), static_cast<std::size_t>(end.QuadPart));
  GlobalUnlock(memory);
  return jpeg;
}

}  // namespace lumivo
