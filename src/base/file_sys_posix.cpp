// The file layer on Linux: names are bytes with "/" between folders, and a file is
// opened without blocking and kept only when fstat says it is a regular file.
#include "base/file_sys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace lumivo {
namespace {

constexpr std::size_t kFirstLinkBuffer = 256;
constexpr std::size_t kLongestLink = 1 << 16;

// A path text the system calls can take whole: an embedded zero byte would cut it short.
bool IsUsablePath(const Text& path) { return !path.empty() && path.find('\0') == Text::npos; }

}  // namespace

const char kPathSeparator = '/';

NameEncoding TargetEncoding(const Text&) { return NameEncoding::Bytes; }

bool IsTargetSeparator(char c) { return c == '/'; }

bool IsReservedName(const Text&) { return false; }

EntryKind LookUp(const LocalPath& path) {
  const Text whole = path.Whole();
  if (!IsUsablePath(whole)) return EntryKind::None;
  struct stat info {};
  if (stat(whole.c_str(), &info) != 0) return EntryKind::None;
  if (S_ISREG(info.st_mode)) return EntryKind::File;
  if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
  return EntryKind::Other;
}

bool IsFolder(const Text& path) { return LookUp(LocalPath{path, ""}) == EntryKind::Folder; }

Text ExecutableFolder() {
  // readlink does not say whether it cut the name, so grow until it fits with room to spare.
  for (std::size_t size = kFirstLinkBuffer; size <= kLongestLink; size *= 2) {
    std::vector<char> buffer(size);
    ssize_t got = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (got < 0) return Text();
    if (static_cast<std::size_t>(got) < buffer.size()) {
      Text path(buffer.data(), static_cast<std::size_t>(got));
      std::size_t slash = path.rfind('/');
      return slash == Text::npos ? Text() : path.substr(0, slash);
    }
  }
  return Text();
}

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(const LocalPath& path) {
  Close();
  const Text whole = path.Whole();
  if (!IsUsablePath(whole)) return false;
  // O_NONBLOCK keeps a FIFO without a writer from holding the caller in open().
  int fd;
  do {
    fd = open(whole.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  handle_ = fd;
  length_ = static_cast<std::int64_t>(info.st_size);
  position_ = 0;
  return true;
}

bool ReadOnlyFile::Seek(std::int64_t offset) {
  if (!IsOpen() || offset < 0) return false;
  if (offset == position_) return true;  // already there: the descriptor moves only with Read
  if (lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) return false;
  position_ = offset;
  return true;
}

Bytes ReadOnlyFile::Read(std::size_t maximum) {
  if (!IsOpen() || AtEnd()) return Bytes();
  std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(maximum), length_ - position_));
  Bytes chunk(wanted, '\0');
  ssize_t got;
  do {
    got = read(static_cast<int>(handle_), chunk.data(), wanted);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return Bytes();
  chunk.resize(static_cast<std::size_t>(got));
  position_ += got;
  return chunk;
}

void ReadOnlyFile::Close() {
  if (!IsOpen()) return;
  close(static_cast<int>(handle_));  // nothing to do about a failed close of a read-only file
  handle_ = kNoHandle;
  length_ = 0;
  position_ = 0;
}

}  // namespace lumivo
