// The skin's system parts on Windows: the library written with the hidden
// attribute alone, checked through a handle that lets nobody write, delete or
// rename it, and loaded by its full path with LoadLibraryW while that handle is held.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/file_sys.h"
#include "skin/skin_sys.h"

namespace lumivo {

const char kSkinLibraryName[] = "SkinLib.dll";

namespace {

// Closes a file handle when it goes.
struct FileHandle {
  HANDLE handle;
  ~FileHandle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

// Loads the library at wide and binds the entry; null when either fails.
SkinEntry LoadLibraryEntry(const std::wstring& wide) {
  // A foreign or broken file of the library's name must not stop the program with a dialog.
  DWORD oldMode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
  HMODULE library = LoadLibraryW(wide.c_str());
  SetThreadErrorMode(oldMode, nullptr);
  if (library == nullptr) return nullptr;
  FARPROC entry = GetProcAddress(library, kSkinEntryName);
  if (entry == nullptr) {
    FreeLibrary(library);
    return nullptr;
  }
  return reinterpret_cast<SkinEntry>(reinterpret_cast<void*>(entry));
}

}  // namespace

Text InstalledSkinLibrary() { return Text(); }

bool RemoveFile(const Text& path) {
  const std::wstring wide = SystemPath(path);
  if (wide.empty()) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  // A read-only file cannot be deleted as it is.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  return DeleteFileW(wide.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

LibraryCheck LoadVerifiedLibrary(const Text& path, const void* data, std::size_t size, SkinEntry& entry) {
  entry = nullptr;
  const std::wstring wide = SystemPath(path);
  if (wide.empty() || size > MAXDWORD) return LibraryCheck::Unusable;
  // Sharing reading alone: while this handle is open nobody can write, delete or rename
  // the file, and the loader's own opening, which only reads, is still let in.
  FileHandle file{CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return LibraryCheck::Missing;
    // A folder, or a file someone holds open for writing: neither can be checked.
    return LibraryCheck::Differs;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.handle, &info)) return LibraryCheck::Unusable;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return LibraryCheck::Unusable;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || info.nFileSizeHigh != 0 ||
      info.nFileSizeLow != size) {
    return LibraryCheck::Differs;
  }
  std::vector<unsigned char> held(size);
  DWORD got = 0;
  if (!ReadFile(file.handle, held.data(), static_cast<DWORD>(size), &got, nullptr) || got != size ||
      std::memcmp(held.data(), data, size) != 0) {
    return LibraryCheck::Differs;
  }
  entry = LoadLibraryEntry(wide);
  return entry != nullptr ? LibraryCheck::Loaded : LibraryCheck::Unusable;
}

void ReportNoSkin(const Text&) {}

bool WriteHiddenFile(const Text& path, const void* data, std::size_t size) {
  const std::wstring wide = SystemPath(path);
  if (wide.empty() || size > MAXDWORD) return false;
  bool written;
  {
    FileHandle file{CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) return false;
    DWORD wrote = 0;
    written = WriteFile(file.handle, data, static_cast<DWORD>(size), &wrote, nullptr) && wrote == size;
  }
  // Creation adds the archive attribute; the library carries the hidden one alone.
  if (written) written = SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN) != 0;
  if (!written) DeleteFileW(wide.c_str());
  return written;
}

SkinEntry LoadSkinEntry(const Text& path) {
  const std::wstring wide = SystemPath(path);
  return wide.empty() ? nullptr : LoadLibraryEntry(wide);
}

}  // namespace lumivo
