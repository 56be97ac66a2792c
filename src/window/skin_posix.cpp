// The skin's system parts on Linux: lstat, open with O_EXCL, dlopen and dlsym, on
// the GBK paths made UTF-8 by the file layer.
#include "window/skin_sys.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

}  // namespace

Text PackagedSkinLibrary(const Text& programFolder) {
  const std::size_t slash = programFolder.rfind('/');
  const Text last = slash == Text::npos ? Text() : programFolder.substr(slash + 1);
  if (last != "bin" && last != "sbin") return SkinLibraryPath(programFolder);
  return programFolder.substr(0, slash) + "/" + kPackagedSkinFolder + "/" + kPackagedSkinLibraryName;
}

Text InstalledSkinLibrary() { return ProgramIsInstalled() ? PackagedSkinLibrary(ExecutableFolder()) : Text(); }

bool EntryExists(const Text& path) {
  const std::string name = SystemPath(path);
  // A name that cannot even be spelled is treated as taken: nothing is written then.
  if (name.empty()) return true;
  struct stat st;
  return lstat(name.c_str(), &st) == 0 || errno != ENOENT;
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
  // RTLD_LOCAL: the library's own names stay its own.
  void* library = name.empty() ? nullptr : dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* entry = library != nullptr ? dlsym(library, kSkinEntryName) : nullptr;
  if (entry == nullptr) {
    std::fprintf(stderr, "lumivo: no skin: %s in %s cannot be used\n", kSkinEntryName, name.c_str());
    if (library != nullptr) dlclose(library);
    return nullptr;
  }
  return reinterpret_cast<SkinEntry>(entry);
}

}  // namespace lumivo
