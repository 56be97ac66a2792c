// LockedFile: keeps a file from being opened for reading by anyone else while it
// lives (Windows: held without sharing; elsewhere: no read permission, which a
// privileged process ignores, so Lock then says it could not).
#pragma once

#include <cstdint>
#include <filesystem>

namespace lumivo {

// Whether a locked file is one this user may not read (true), or one in use by another (false).
extern const bool kLockDeniesPermission;

class LockedFile {
 public:
  LockedFile() = default;
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // True when path now cannot be opened for reading by this process.
  bool Lock(const std::filesystem::path& path);

 private:
  std::filesystem::path path_;
  std::intptr_t handle_ = -1;
};

}  // namespace lumivo
