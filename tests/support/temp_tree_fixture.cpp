#include "support/temp_tree_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <system_error>

namespace lumivo {
namespace {

constexpr int kNameAttempts = 16;

std::filesystem::path FromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

TempTree::TempTree() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  EXPECT_FALSE(error) << error.message();
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::filesystem::path candidate = base / ("lumivo-test-" + std::to_string(random() % 1000000000000ULL));
    if (std::filesystem::create_directory(candidate, error)) {
      root_ = candidate;
      return;
    }
  }
  ADD_FAILURE() << "no temporary folder could be made under " << base.string();
}

TempTree::~TempTree() {
  if (root_.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(root_, error);
}

Text TempTree::Root() const { return root_.string(); }

std::filesystem::path TempTree::PathOf(const std::string& relative) const {
  return (root_ / FromUtf8(relative)).make_preferred();
}

Text TempTree::RootOf(const std::string& relative) const { return PathOf(relative).string(); }

void TempTree::Write(const std::string& relative, const std::string& content) const {
  const std::filesystem::path path = PathOf(relative);
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  EXPECT_TRUE(out) << "cannot write " << relative;
}

void TempTree::SetModified(const std::string& relative, std::int64_t seconds) const {
  const std::chrono::sys_seconds time{std::chrono::seconds{seconds}};
  std::error_code error;
  std::filesystem::last_write_time(PathOf(relative), std::chrono::file_clock::from_sys(time), error);
  EXPECT_FALSE(error) << "cannot date " << relative << ": " << error.message();
}

void TempTree::MakeFolder(const std::string& relative) const {
  std::error_code error;
  std::filesystem::create_directories(PathOf(relative), error);
  EXPECT_FALSE(error) << "cannot make " << relative << ": " << error.message();
}

}  // namespace lumivo
