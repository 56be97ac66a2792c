// The skin packer. Usage:
//   skin_pack package SOURCE.txt OUT.skn          checks a skin source and packs it
//   skin_pack table OUT.cpp SYMBOL FILE...        a SkinBytes array, one entry per file
//   skin_pack bytes OUT.cpp SYMBOL FILE           one SkinBytes value holding the file
#include <lzma.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "skin/format/skin_format.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Eight MiB, set as the encoder's dictionary size in Compress.
constexpr std::uint32_t kDictionarySize = 8u << 20;
// Opens every package; Package writes these six bytes before the size and the stream.
constexpr std::uint8_t kMagic[6] = {'.', 'S', 'K', 'N', 0x00, 0x03};
// Compress requires the properties that open its output to equal these five bytes, so the options
// set there must keep producing them.
constexpr std::uint8_t kProperties[5] = {0x5D, 0x00, 0x00, 0x80, 0x00};
// Compress keeps the first five of these bytes and drops the eight size bytes after them.
constexpr std::size_t kAloneHeaderSize = 13;  // properties, then the 64-bit unpacked size

bool ReadFile(const char* path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Reads the whole file as raw bytes; only a hard stream error counts as failure, since reaching
  // the end sets failbit as well.
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const char* path, const void* data, std::size_t size) {
  // Truncates an existing file; the result is checked only after close so that a failed flush is
  // caught too.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  return !out.fail();
}

// The raw LZMA1 stream of data, its properties header first.
bool Compress(const Bytes& data, Bytes& stream) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, 9 | LZMA_PRESET_EXTREME)) return false;
  options.dict_size = kDictionarySize;
  options.lc = 3;
  options.lp = 0;
  options.pb = 2;
  lzma_stream strm = LZMA_STREAM_INIT;
  if (lzma_alone_encoder(&strm, &options) != LZMA_OK) return false;
  // Room for half again the input plus 4096 bytes, so 1000 bytes get 5596; if the output does not
  // fit, lzma_code never reaches LZMA_STREAM_END and Compress fails.
  Bytes out(data.size() + data.size() / 2 + 4096);
  strm.next_in = data.data();
  strm.avail_in = data.size();
  strm.next_out = out.data();
  strm.avail_out = out.size();
  lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
  std::size_t produced = out.size() - strm.avail_out;
  lzma_end(&strm);
  // Anything shorter than the 13-byte header cannot hold a stream.
  if (ret != LZMA_STREAM_END || produced < kAloneHeaderSize) return false;
  // The .lzma header carries an unpacked size the package keeps in its own header.
  stream.assign(out.begin(), out.begin() + sizeof kProperties);
  stream.insert(stream.end(), out.begin() + kAloneHeaderSize, out.begin() + produced);
  return std::memcmp(stream.data(), kProperties, sizeof kProperties) == 0;
}

int Package(const char* source, const char* target) {
  Bytes text;
  if (!ReadFile(source, text)) {
    std::fprintf(stderr, "skin_pack: cannot read %s\n", source);
    return 1;
  }
  lumivo::skin::Skin skin;
  std::string error;
  // The source is parsed only so that a broken skin stops the build with the parser's message; the
  // bytes packed are the unchanged text.
  if (!lumivo::skin::ParseSkin(reinterpret_cast<const char*>(text.data()), text.size(), skin, error)) {
    std::fprintf(stderr, "%s: %s\n", source, error.c_str());
    return 1;
  }
  Bytes stream;
  if (!Compress(text, stream)) {
    std::fprintf(stderr, "skin_pack: cannot compress %s\n", source);
    return 1;
  }
  Bytes package(kMagic, kMagic + sizeof kMagic);
  // The length goes in as four little-endian bytes, so 0x1234 becomes 34 12 00 00; a source over 4
  // GiB would lose its high bits here.
  const std::uint32_t size = static_cast<std::uint32_t>(text.size());
  for (int shift = 0; shift < 32; shift += 8) package.push_back(static_cast<std::uint8_t>(size >> shift));
  package.insert(package.end(), stream.begin(), stream.end());
  if (!WriteFile(target, package.data(), package.size())) {
    std::fprintf(stderr, "skin_pack: cannot write %s\n", target);
    return 1;
  }
  return 0;
}

void ByteArray(std::ostringstream& out, const std::string& name, const Bytes& bytes) {
  // The output is a C++ array definition aligned to 16 bytes, with twenty decimal values per line.
  out << "alignas(16) const unsigned char " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) out << "\n   ";
    out << ' ' << static_cast<unsigned>(bytes[i]) << ',';
  }
  // An empty file still gets one zero so that the array is not empty, while its recorded size
  // stays 0.
  if (bytes.empty()) out << " 0";
  out << "\n};\n";
}

// Writes a C++ source defining SYMBOL from the files: an array of SkinBytes, or one.
int Embed(bool table, const char* target, const std::string& symbol, int count, char** files) {
  std::ostringstream out;
  out << "// Made by the build from the files it names; not to be edited.\n"
      << "#include \"skin/skin.h\"\n\nnamespace lumivo {\n\nnamespace {\n\n";
  std::vector<std::size_t> sizes;
  for (int i = 0; i < count; ++i) {
    Bytes bytes;
    // On a read error nothing is written, so an earlier output file is left as it was.
    if (!ReadFile(files[i], bytes)) {
      std::fprintf(stderr, "skin_pack: cannot read %s\n", files[i]);
      return 1;
    }
    out << "// " << files[i] << "\n";
    ByteArray(out, "kFile" + std::to_string(i), bytes);
    sizes.push_back(bytes.size());
  }
  out << "\n}  // namespace\n\n";
  if (table) {
    out << "const SkinBytes " << symbol << "[" << count << "] = {\n";
    for (int i = 0; i < count; ++i) out << "    {kFile" << i << ", " << sizes[i] << "},\n";
    out << "};\n";
  } else {
    // In bytes mode main always passes a count of 1, so kFile0 and sizes[0] exist.
    out << "const SkinBytes " << symbol << " = {kFile0, " << sizes[0] << "};\n";
  }
  out << "\n}  // namespace lumivo\n";
  const std::string text = out.str();
  if (!WriteFile(target, text.data(), text.size())) {
    std::fprintf(stderr, "skin_pack: cannot write %s\n", target);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "package" && argc == 4) return Package(argv[2], argv[3]);
  // Table mode needs at least one file: argc of 5 or more leaves argc minus 4 of them.
  if (mode == "table" && argc >= 5) return Embed(true, argv[2], argv[3], argc - 4, argv + 4);
  if (mode == "bytes" && argc == 5) return Embed(false, argv[2], argv[3], 1, argv + 4);
  std::fprintf(stderr,
               "usage: skin_pack package SOURCE OUT | table OUT.cpp SYMBOL FILE... | bytes OUT.cpp SYMBOL FILE\n");
  // Returns 2 for wrong usage, unlike the 1 the modes return for read, parse or write failures.
  return 2;
}
