// The skin's system parts on Linux: open with O_EXCL or O_NOFOLLOW, fstat, unlink,
// and dlopen of the very file checked (through /proc/self/fd), on the GBK paths made
// UTF-8 by the file layer.
#include "skin/skin_sys.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_sys.h"

namespace lumivo {

const char kSkinLibraryName[] = ".SkinLib.so";
const char kPackagedSkinLibraryName[] = "SkinLib.so";
const char kPackagedSkinFolder[] = LUMIVO_SKIN_FOLDER;

namespace {

constexpr mode_t kLibraryMode = 0644;

// Writes all of size bytes; false on any failure.
bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    ssize_t wrote = write(fd, data, size);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

// Reads exactly size bytes from the start of fd; false on any failure or a short file.
bool ReadAll(int fd, unsigned char* data, std::size_t size) {
  off_t at = 0;
  while (size > 0) {
    ssize_t got = pread(fd, data, size, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    at += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Closes a file descriptor when it goes.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) close(fd);
  }
};

// Loads the library held open as fd (by the descriptor's own name, so the loader opens
// that very file) and binds the entry; null when either fails.
SkinEntry LoadOpenLibrary(int fd) {
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  // RTLD_LOCAL: the library's own names stay its own.
  void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  void* entry = dlsym(library, kSkinEntryName);
  if (entry == nullptr) {
    dlclose(library);
    return nullptr;
  }
  return reinterpret_cast<SkinEntry>(entry);
}

}  // namespace

Text PackagedSkinLibrary(const Text& programFolder) {
  const std::size_t slash = programFolder.rfind('/');
  const Text last = slash == Text::npos ? Text() : programFolder.substr(slash + 1);
  if (last != "bin" && last != "sbin") return SkinLibraryPath(programFolder);
  return programFolder.substr(0, slash) + "/" + kPackagedSkinFolder + "/" + kPackagedSkinLibraryName;
}

Text InstalledSkinLibrary() { return ProgramIsInstalled() ? PackagedSkinLibrary(ExecutableFolder()) : Text(); }

bool RemoveFile(const Text& path) {
  const std::string name = SystemPath(path);
  // unlink never removes a folder.
  return !name.empty() && (unlink(name.c_str()) == 0 || errno == ENOENT);
}

LibraryCheck LoadVerifiedLibrary(const Text& path, const void* data, std::size_t size, SkinEntry& entry) {
  entry = nullptr;
  const std::string name = SystemPath(path);
  // A name that cannot even be spelled cannot be written either.
  if (name.empty()) return LibraryCheck::Unusable;
  // O_NOFOLLOW: a link is never followed; O_NONBLOCK: a pipe of that name does not hold the start up.
  FileDescriptor file{open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return errno == ENOENT ? LibraryCheck::Missing : LibraryCheck::Differs;
  struct stat st;
  if (fstat(file.fd, &st) != 0) return LibraryCheck::Unusable;
  if (S_ISDIR(st.st_mode)) return LibraryCheck::Unusable;
  // Only a file no other user can write stays as it was checked until it is loaded.
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
      static_cast<std::size_t>(st.st_size) != size) {
    return LibraryCheck::Differs;
  }
  std::vector<unsigned char> held(size);
  if (!ReadAll(file.fd, held.data(), size) || std::memcmp(held.data(), data, size) != 0) return LibraryCheck::Differs;
  entry = LoadOpenLibrary(file.fd);
  return entry != nullptr ? LibraryCheck::Loaded : LibraryCheck::Unusable;
}

void ReportNoSkin(const Text& path) {
  std::fprintf(stderr, "lumivo: no skin: %s in %s cannot be used\n", kSkinEntryName, SystemPath(path).c_str());
}

bool WriteHiddenFile(const Text& path, const void* data, std::size_t size) {
  const std::string name = SystemPath(path);
  if (name.empty()) return false;
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kLibraryMode);
  if (fd < 0) return false;
  bool written = WriteAll(fd, static_cast<const unsigned char*>(data), size);
  if (close(fd) != 0) written = false;
  if (!written) unlink(name.c_str());
  return written;
}

SkinEntry LoadSkinEntry(const Text& path) {
  const std::string name = SystemPath(path);
  void* library = name.empty() ? nullptr : dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* entry = library != nullptr ? dlsym(library, kSkinEntryName) : nullptr;
  if (entry == nullptr) {
    ReportNoSkin(path);
    if (library != nullptr) dlclose(library);
    return nullptr;
  }
  return reinterpret_cast<SkinEntry>(entry);
}

}  // namespace lumivo
