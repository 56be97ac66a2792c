// Part files on Linux: created with O_EXCL, made final with a rename that never
// replaces (renameat2 RENAME_NOREPLACE, or link and unlink where the file system
// lacks it), free space from statvfs.
#include "upload/part_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "upload/part_file_system.h"

namespace lumivo {
namespace {

constexpr mode_t kFileMode = 0666;  // narrowed by the user's umask, as any file they save

std::string FolderPath(const LocalPath& folder) {
  const std::string root = SystemPath(folder.root);
  if (root.empty() && !folder.root.empty()) return std::string();
  return root + folder.rest;
}

std::string PathIn(const LocalPath& folder, const Text& name) {
  std::string path = FolderPath(folder);
  if (path.empty()) return path;
  if (path.back() != '/') path += '/';
  return path + name;
}

bool IsFullError(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// path with every link and dot resolved; empty when it does not exist.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return !path.empty() && realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

}  // namespace

bool IsWithinRoot(const LocalPath& folder) {
  const std::string root = RealPath(FolderPath(LocalPath{folder.root, "", folder.encoding}));
  const std::string real = RealPath(FolderPath(folder));
  if (root.empty() || real.empty()) return false;
  if (real == root) return true;
  const std::string inside = root.back() == '/' ? root : root + '/';
  return real.compare(0, inside.size(), inside) == 0;
}

std::optional<DiskSpace> SpaceOf(const LocalPath& folder) {
  const std::string path = FolderPath(folder);
  struct statvfs info {};
  if (path.empty() || statvfs(path.c_str(), &info) != 0) return std::nullopt;
  return DiskSpace{static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize),
                   static_cast<std::int64_t>(info.f_blocks) * static_cast<std::int64_t>(info.f_frsize)};
}

PartCreated CreatePartEntry(const LocalPath& folder, const Text& name, std::intptr_t& handle) {
  const std::string path = PathIn(folder, name);
  if (path.empty()) return PartCreated::Failed;
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == EEXIST ? PartCreated::Exists : PartCreated::Failed;
  handle = fd;
  return PartCreated::Created;
}

bool OpenPartEntryAtEnd(const LocalPath& folder, const Text& name, std::intptr_t& handle, std::int64_t& size) {
  const std::string path = PathIn(folder, name);
  if (path.empty()) return false;
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || lseek(fd, info.st_size, SEEK_SET) < 0) {
    close(fd);
    return false;
  }
  handle = fd;
  size = static_cast<std::int64_t>(info.st_size);
  return true;
}

WriteResult WritePartSome(std::intptr_t handle, const char* data, std::size_t size, std::size_t& wrote) {
  ssize_t written;
  do {
    written = write(static_cast<int>(handle), data, size);
  } while (written < 0 && errno == EINTR);
  if (written < 0) return IsFullError(errno) ? WriteResult::DiskFull : WriteResult::Failed;
  wrote = static_cast<std::size_t>(written);
  return WriteResult::Written;
}

bool PartFile::CloseHandle() {
  if (!IsOpen()) return true;
  // A file system that writes late reports a full disk at the close.
  const bool closed = close(static_cast<int>(handle_)) == 0;
  handle_ = kNoHandle;
  return closed;
}

bool PartFile::RenameTo(const Text& name, bool& taken) {
  taken = false;
  const std::string from = PathIn(folder_, name_);
  const std::string to = PathIn(folder_, name);
  if (from.empty() || to.empty()) return false;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) {
    taken = true;
    return false;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // A file system without the no-replace rename: a hard link is never made over an entry.
  if (link(from.c_str(), to.c_str()) != 0) {
    taken = errno == EEXIST;
    return false;
  }
  unlink(from.c_str());  // should it fail, the hidden part is never listed nor served
  return true;
}

bool RemovePartEntry(const LocalPath& folder, const Text& name) {
  const std::string path = PathIn(folder, name);
  return !path.empty() && unlink(path.c_str()) == 0;
}

}  // namespace lumivo
