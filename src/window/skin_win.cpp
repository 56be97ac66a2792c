// The skin's system parts on Windows: the library written with the hidden
// attribute alone, loaded by its full path with LoadLibraryW.
#include <windows.h>

#include <string>

#include "base/file_sys.h"
#include "window/skin_sys.h"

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

}  // namespace

Text InstalledSkinLibrary() { return Text(); }

bool EntryExists(const Text& path) {
  const std::wstring wide = SystemPath(path);
  // A name that cannot even be spelled is treated as taken: nothing is written then.
  if (wide.empty()) return true;
  if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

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
  if (wide.empty()) return nullptr;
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

}  // namespace lumivo
