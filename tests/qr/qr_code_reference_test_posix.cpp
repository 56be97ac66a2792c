// The QR encoder against real tools: zbarimg (zbar-tools) reads every code back, and
// qrencode (libqrencode's program) draws the same module for module once it is given
// the mask qrencode chose. Skipped where the tools are not installed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qr/qr_code.h"
#include "support/temp_tree_fixture.h"

namespace lumivo {
namespace {

bool HasTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// What command printed; empty when it could not run.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

// The code as a grey picture (PGM), scale pixels a module, with its quiet zone.
void WritePicture(const QrCode& code, const std::filesystem::path& file, int scale) {
  const int side = (code.size + 2 * kQrQuietZone) * scale;
  std::ofstream out(file, std::ios::binary);
  out << "P5\n" << side << " " << side << "\n255\n";
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const bool dark = code.Dark(x / scale - kQrQuietZone, y / scale - kQrQuietZone);
      out.put(static_cast<char>(dark ? 0 : 255));
    }
  }
}

// qrencode's modules for text (level M, 8-bit mode, no margin), row by row; empty on failure.
std::vector<std::string> QrencodeRows(const TempTree& tree, const std::string& text) {
  tree.Write("input.txt", text);
  const std::string ascii =
      Output("qrencode -l M -8 -m 0 -t ASCII -r '" + tree.PathOf("input.txt").string() + "' -o - 2>/dev/null");
  std::vector<std::string> rows;
  std::size_t at = 0;
  while (at < ascii.size()) {
    const std::size_t end = ascii.find('\n', at);
    const std::string line = ascii.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? ascii.size() : end + 1;
    if (line.empty()) continue;
    std::string row;
    for (std::size_t i = 0; i < line.size(); i += 2) row += line[i] == '#' ? '1' : '0';
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> RowsOf(const QrCode& code) {
  std::vector<std::string> rows;
  for (int y = 0; y < code.size; ++y) {
    std::string row;
    for (int x = 0; x < code.size; ++x) row += code.Dark(x, y) ? '1' : '0';
    rows.push_back(row);
  }
  return rows;
}

std::string Repeat(const std::string& piece, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += piece;
  return result;
}

// Addresses as the URL box shows them, and a few an edited box may hold.
std::vector<std::string> Addresses() {
  const std::string photo = "/%E7%85%A7%E7%89%87/IMG_20261201_103355.jpg";
  return {
      "http://192.168.1.23/",
      "http://192.168.1.23:8080/",
      "http://10.0.0.5:32767/",
      "http://172.16.254.1:443/",
      "http://127.0.0.1/",
      "http://:8080/",
      "http:///",
      "http://192.168.1.23:8080" + photo,
      "http://192.168.100.200:8080/" + Repeat("%E6%96%87%E4%BB%B6%E5%A4%B9/", 10),  // ~300 bytes
      "http://192.168.1.23:8080/" + Repeat("Bj%C3%B6rn%20%ED%95%9C%EA%B5%AD%EC%96%B4/", 20),  // ~830 bytes
      "http://192.168.1.23/\xE7\x85\xA7\xE7\x89\x87/",  // typed into the box: UTF-8 as it is
  };
}

TEST(QrCodeReference, ZbarReadsEveryAddressBack) {
  if (!HasTool("zbarimg")) GTEST_SKIP() << "zbarimg is not installed";
  TempTree tree;
  for (const std::string& address : Addresses()) {
    SCOPED_TRACE(address);
    const auto code = EncodeQr(address);
    ASSERT_TRUE(code);
    WritePicture(*code, tree.PathOf("code.pgm"), 3);
    const std::string read = Output("zbarimg -q --raw '" + tree.PathOf("code.pgm").string() + "' 2>/dev/null");
    EXPECT_EQ(read, address + "\n") << "version " << code->version << ", mask " << code->mask;
  }
}

TEST(QrCodeReference, ZbarReadsEveryMaskAndTheLargestVersions) {
  if (!HasTool("zbarimg")) GTEST_SKIP() << "zbarimg is not installed";
  TempTree tree;
  struct Case {
    std::string text;
    int mask;
  };
  std::vector<Case> cases;
  for (int mask = 0; mask < 8; ++mask) cases.push_back({"http://192.168.1.23:8080/?mask=" + std::to_string(mask), mask});
  cases.push_back({Repeat("http://10.1.2.3/", 80), -1});              // 1280 bytes, version 27
  cases.push_back({std::string(kQrMostBytes - 7, 'z') + "http://", -1});  // version 40, full
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40) + " (" + std::to_string(c.text.size()) + " bytes)");
    const auto code = EncodeQr(c.text, c.mask);
    ASSERT_TRUE(code);
    WritePicture(*code, tree.PathOf("code.pgm"), 2);
    const std::string read = Output("zbarimg -q --raw '" + tree.PathOf("code.pgm").string() + "' 2>/dev/null");
    EXPECT_EQ(read, c.text + "\n") << "version " << code->version << ", mask " << code->mask;
  }
}

// Every text: the same version as qrencode, and with qrencode's mask the same modules.
// The texts fill each version from 1 to 40 to the last byte, and hold the addresses.
TEST(QrCodeReference, SameModulesAsQrencodeWithItsMask) {
  if (!HasTool("qrencode")) GTEST_SKIP() << "qrencode is not installed";
  TempTree tree;
  std::vector<std::string> texts = Addresses();
  const int kFull[] = {14, 26, 42, 62, 84, 106, 122, 152, 180, 213, 251, 287, 331, 362, 412, 450, 504, 560, 624, 666,
                       711, 779, 857, 911, 997, 1059, 1125, 1190, 1264, 1370, 1452, 1538, 1628, 1722, 1809, 1911,
                       1989, 2099, 2213, 2331};
  for (int bytes : kFull) {
    std::string text;
    for (int i = 0; i < bytes; ++i) text += static_cast<char>('!' + (i * 7 + bytes) % 90);
    texts.push_back(text);
  }
  int sameMask = 0;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40) + " (" + std::to_string(text.size()) + " bytes)");
    const std::vector<std::string> theirs = QrencodeRows(tree, text);
    ASSERT_FALSE(theirs.empty()) << "qrencode drew nothing";
    const auto ours = EncodeQr(text);
    ASSERT_TRUE(ours);
    ASSERT_EQ(static_cast<std::size_t>(ours->size), theirs.size()) << "another version";
    int theirMask = -1;
    for (int mask = 0; mask < 8 && theirMask < 0; ++mask) {
      if (RowsOf(*EncodeQr(text, mask)) == theirs) theirMask = mask;
    }
    EXPECT_GE(theirMask, 0) << "no mask gives qrencode's modules";
    if (theirMask == ours->mask) ++sameMask;
  }
  std::printf("qrencode chose the same mask for %d of %zu texts\n", sameMask, texts.size());
}

}  // namespace
}  // namespace lumivo
