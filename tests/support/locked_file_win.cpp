/*
 * Windows form of LockedFile: Lock opens the file for reading with no sharing, so later opens fail
 * while the handle lives, and the destructor closes that handle, which ends the lock.
 */
#include "support/locked_file.h"

#include <windows.h>

namespace lumivo {

const bool kLockDeniesPermission = false;

LockedFile::~LockedFile() {
  // -1 is the empty value, since INVALID_HANDLE_VALUE is never stored.
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool LockedFile::Lock(const std::filesystem::path& path) {
  // Share mode 0 lets no other open of the file succeed, for reading or writing, until this handle
  // is closed.
  HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<std::intptr_t>(held);
  return true;
}

}  // namespace lumivo
