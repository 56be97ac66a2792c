/*
 * Windows side of the skin tests' file-system helpers, built on file attributes: Describe reads
 * attributes, size and last-write time and the bytes of anything that is not a folder, AgeEntry
 * backdates the last-write time through a handle, and the mode helpers replace attributes. Letting
 * others write and making links are reported as unsupported by returning false.
 */
#include <windows.h>

#include <fstream>
#include <iterator>

#include "skin/skin_test_sys.h"

namespace lumivo {

EntryState Describe(const Text& path) {
  EntryState state;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return state;
  state.exists = true;
  state.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // The 64-bit size is kept in two 32-bit halves, high half shifted up by 32.
  state.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  state.mode = data.dwFileAttributes;
  // Last-write time as one 64-bit count in FILETIME units, built from its two halves.
  state.time = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                         data.ftLastWriteTime.dwLowDateTime);
  if (!state.folder) {
    std::ifstream in(path, std::ios::binary);
    state.contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return state;
}

bool AgeEntry(const Text& path) {
  // FILE_FLAG_BACKUP_SEMANTICS lets this open a folder as well as a file; only attribute writing
  // is asked for.
  HANDLE entry = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return false;
  SYSTEMTIME old = {2001, 1, 1, 1, 0, 0, 0, 0};
  FILETIME time;
  // Only the last-write time, the third time argument, is changed; the handle is closed whether or
  // not this worked.
  bool done = SystemTimeToFileTime(&old, &time) && SetFileTime(entry, nullptr, nullptr, &time);
  CloseHandle(entry);
  return done;
}

namespace {

// Wine reports the archive attribute on every file, whatever was set.
bool UnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

bool IsHidden(const Text& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // Under Wine the archive bit is dropped before comparing, since it shows on every file there.
  if (UnderWine()) attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE);
  // Hidden only when hidden is the one attribute left, so a hidden file that is also read-only or
  // system counts as not hidden.
  return attributes == FILE_ATTRIBUTE_HIDDEN;
}

bool MarkUnusual(const Text& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // Keeps only the folder bit of the old attributes and adds system and archive, a mix the code
  // under test is not expected to produce.
  return SetFileAttributesA(path.c_str(), (attributes & FILE_ATTRIBUTE_DIRECTORY) | FILE_ATTRIBUTE_SYSTEM |
                                              FILE_ATTRIBUTE_ARCHIVE) != 0;
}

bool ReportsUnusableLibrary() { return false; }

bool LetOthersWrite(const Text&) { return false; }

bool MakeReadOnly(const Text& path) { return SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY) != 0; }

bool MakeLink(const Text&, const Text&) { return false; }

}  // namespace lumivo
