// Part files on Windows: created with CREATE_NEW and the hidden attribute, shared
// with no reader while written, made final with MoveFileExW without replacing, free
// space from GetDiskFreeSpaceExW. Names reach the system as UTF-16.
#include "upload/part_file.h"

#include <windows.h>

#include <climits>
#include <string>

#include "base/wide_text.h"
#include "upload/part_file_system.h"

namespace lumivo {
namespace {

// A single WriteFile takes a DWORD count, so writes are capped at 1 GiB; WritePartSome then writes
// less and PartFile::Write loops for the rest.
constexpr DWORD kLargestWrite = 1 << 30;

bool Utf8ToWide(const Text& text, std::wstring& out) {
  out.clear();
  if (text.empty()) return true;
  // The conversion takes an int length, so longer text is refused.
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const int size = static_cast<int>(text.size());
  // The first call only measures the wide length; MB_ERR_INVALID_CHARS makes invalid UTF-8 fail
  // instead of turning into replacement characters.
  const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (needed <= 0) return false;
  out.resize(static_cast<std::size_t>(needed));
  // The second call fills out, and anything but the measured count is a failure.
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), needed) == needed;
}

// text in the encoding given, as UTF-16.
bool Widen(const Text& text, NameEncoding encoding, std::wstring& out) {
  if (encoding == NameEncoding::Utf8) return Utf8ToWide(text, out);
  out.clear();
  // Any other encoding goes through GBK, exactly or not at all.
  return text.empty() || GbkToWideExact(text, out);
}

// The entry name in folder as the wide functions take it; empty when either is no text.
std::wstring PathIn(const LocalPath& folder, const Text& name) {
  std::wstring root, rest, entry;
  // The root is always read as Ansi, the rest as the folder says, and the entry name as
  // TargetEncoding says.
  if (!Widen(folder.root, NameEncoding::Ansi, root) || !Widen(folder.rest, folder.encoding, rest) ||
      !Widen(name, TargetEncoding(name), entry)) {
    return std::wstring();
  }
  std::wstring path = root + rest;
  // An embedded NUL would cut the path short at the system call, so such a path is refused, as is
  // an empty one.
  if (path.empty() || path.find(L'\0') != std::wstring::npos || entry.find(L'\0') != std::wstring::npos) {
    return std::wstring();
  }
  // A separator is added only when missing: "D:\share" with "a.jpg" gives "D:\share\a.jpg".
  if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
  return path + entry;
}

bool IsFullError(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

// The final path of the folder at path, links followed, in upper case; empty when unknown.
std::wstring FinalFolderPath(const std::wstring& path) {
  // Access 0 with backup semantics opens a folder only to ask its path; sharing everything blocks
  // no one else.
  HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::wstring();
  std::wstring resolved(MAX_PATH, L'\0');
  DWORD got = GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED);
  // A buffer too small makes the call return the length it needs, so the buffer grows to that and
  // the call is repeated.
  if (got >= resolved.size()) {
    resolved.resize(got + 1);
    got = GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED);
  }
  ::CloseHandle(handle);
  // A failed or still too small second call leaves the path unknown.
  if (got == 0 || got >= resolved.size()) return std::wstring();
  resolved.resize(got);
  // Upper case lets the comparison ignore case, and trailing backslashes are dropped so both paths
  // end alike.
  CharUpperBuffW(resolved.data(), static_cast<DWORD>(resolved.size()));
  while (!resolved.empty() && resolved.back() == L'\\') resolved.pop_back();
  return resolved;
}

}  // namespace

bool IsWithinRoot(const LocalPath& folder) {
  // An empty entry name gives the folder's own path with its separator, which FinalFolderPath
  // trims again.
  const std::wstring root = FinalFolderPath(PathIn(LocalPath{folder.root, "", folder.encoding}, ""));
  const std::wstring real = FinalFolderPath(PathIn(folder, ""));
  if (root.empty() || real.empty()) return false;
  // A longer path matches only when a backslash follows the root, so a root ending in SHARE does
  // not take a folder named SHARED.
  return real == root || (real.size() > root.size() && real.compare(0, root.size(), root) == 0 && real[root.size()] == L'\\');
}

std::optional<DiskSpace> SpaceOf(const LocalPath& folder) {
  std::wstring path = PathIn(folder, "");
  ULARGE_INTEGER available, total, totalFree;
  // available is what this user may still write, quota included; the free total of the disk is not
  // used.
  if (path.empty() || !GetDiskFreeSpaceExW(path.c_str(), &available, &total, &totalFree)) return std::nullopt;
  return DiskSpace{static_cast<std::int64_t>(available.QuadPart), static_cast<std::int64_t>(total.QuadPart)};
}

PartCreated CreatePartEntry(const LocalPath& folder, const Text& name, std::intptr_t& handle) {
  const std::wstring path = PathIn(folder, name);
  if (path.empty()) return PartCreated::Failed;
  // No reader shares it: a part is never served, whatever name reaches it.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Both codes mean the name is in use, so Create tries another.
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? PartCreated::Exists : PartCreated::Failed;
  }
  handle = reinterpret_cast<std::intptr_t>(file);
  return PartCreated::Created;
}

bool OpenPartEntryAtEnd(const LocalPath& folder, const Text& name, std::intptr_t& handle, std::int64_t& size) {
  const std::wstring path = PathIn(folder, name);
  if (path.empty()) return false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER length;
  LARGE_INTEGER zero{};
  // Only a disk file is taken, not a device or pipe, and the pointer goes to its end so writes
  // append.
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &length) ||
      !SetFilePointerEx(file, zero, nullptr, FILE_END)) {
    ::CloseHandle(file);
    return false;
  }
  handle = reinterpret_cast<std::intptr_t>(file);
  size = length.QuadPart;
  return true;
}

WriteResult WritePartSome(std::intptr_t handle, const char* data, std::size_t size, std::size_t& wrote) {
  // wanted is at most 1 GiB, so the cast to DWORD never cuts it.
  const DWORD wanted = static_cast<DWORD>(size < kLargestWrite ? size : kLargestWrite);
  DWORD written = 0;
  if (!WriteFile(reinterpret_cast<HANDLE>(handle), data, wanted, &written, nullptr)) {
    return IsFullError(GetLastError()) ? WriteResult::DiskFull : WriteResult::Failed;
  }
  // written may be less than wanted; the caller writes the rest.
  wrote = written;
  return WriteResult::Written;
}

bool PartFile::CloseHandle() {
  if (!IsOpen()) return true;
  const bool closed = ::CloseHandle(reinterpret_cast<HANDLE>(handle_)) != 0;
  // The handle is forgotten even when the close failed, so it is never closed twice.
  handle_ = kNoHandle;
  return closed;
}

bool PartFile::RenameTo(const Text& name, bool& taken) {
  taken = false;
  const std::wstring from = PathIn(folder_, name_);
  const std::wstring to = PathIn(folder_, name);
  if (from.empty() || to.empty()) return false;
  // Without MOVEFILE_REPLACE_EXISTING the move fails on any existing entry, atomically.
  if (!MoveFileExW(from.c_str(), to.c_str(), 0)) {
    const DWORD error = GetLastError();
    // Only the codes for an existing entry set taken; any other failure stops MakeFinal trying
    // numbered names.
    taken = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
    return false;
  }
  // The saved file is an ordinary one: listed and served like any other.
  const DWORD attributes = GetFileAttributesW(to.c_str());
  // A failure to clear the hidden attribute is ignored, since the rename has already happened.
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(to.c_str(), attributes & ~FILE_ATTRIBUTE_HIDDEN);
  return true;
}

bool RemovePartEntry(const LocalPath& folder, const Text& name) {
  const std::wstring path = PathIn(folder, name);
  // An empty path, from a name that does not convert, counts as a failure.
  return !path.empty() && DeleteFileW(path.c_str()) != 0;
}

}  // namespace lumivo
