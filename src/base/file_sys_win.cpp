// The file layer on Windows: "\" and "/" separate folders, every name reaches the
// system through the wide-character functions (GBK names converted with code page
// 936 itself, so a Windows of any language finds the same files, and GB18030's
// four-byte forms for the characters GBK lacks), and a file is kept only when it is
// a disk file that is not a folder.
#include "base/file_sys.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "base/device_names.h"
#include "base/part_file_name.h"
#include "base/utf8.h"
#include "base/wide_text.h"

namespace lumivo {
namespace {

constexpr UINT kGbkCodePage = 936;
constexpr DWORD kFirstModuleBuffer = MAX_PATH;
constexpr DWORD kLongestModulePath = 1 << 15;
constexpr std::size_t kLargestRead = 1 << 30;

// text in codePage as UTF-16; false when it does not convert. GBK texts may hold
// GB18030's four-byte forms.
bool Widen(const Text& text, UINT codePage, std::wstring& out) {
  out.clear();
  if (text.empty()) return true;
  if (codePage == kGbkCodePage) return GbkToWideExact(text, out);
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const int size = static_cast<int>(text.size());
  int needed = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (needed <= 0) return false;
  out.resize(static_cast<std::size_t>(needed));
  return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), needed) == needed;
}

// The whole path for the wide-character functions: the root in GBK, the rest in GBK
// or UTF-8 as its encoding says; false when either is not a text of its encoding.
bool WidePath(const LocalPath& path, std::wstring& out) {
  std::wstring rest;
  const UINT restPage = path.encoding == NameEncoding::Utf8 ? CP_UTF8 : kGbkCodePage;
  if (!Widen(path.root, kGbkCodePage, out) || !Widen(path.rest, restPage, rest)) return false;
  out += rest;
  return !out.empty() && out.find(L'\0') == std::wstring::npos;
}

// A FILETIME (100-nanosecond steps since 1601) as time since 1970.
FileTime UnixTime(const FILETIME& time) {
  constexpr std::int64_t kStepsPerSecond = 10000000;
  constexpr std::int64_t kStepsFrom1601To1970 = 116444736000000000;
  const std::int64_t steps =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) -
      kStepsFrom1601To1970;
  std::int64_t seconds = steps / kStepsPerSecond;
  std::int64_t rest = steps % kStepsPerSecond;
  if (rest < 0) {
    rest += kStepsPerSecond;
    --seconds;
  }
  return FileTime{seconds, static_cast<std::int32_t>(rest * 100)};
}

// wide as UTF-8; false when it holds a lone surrogate, which no link could name.
bool NarrowToUtf8(const std::wstring& wide, Text& out) {
  out.clear();
  if (wide.empty()) return true;
  if (wide.size() > static_cast<std::size_t>(INT_MAX / 4)) return false;
  const int size = static_cast<int>(wide.size());
  const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return false;
  out.resize(static_cast<std::size_t>(needed));
  return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, out.data(), needed, nullptr, nullptr) ==
         needed;
}

// The running program's file, as the system names it; empty when unknown.
std::wstring ProgramFile() {
  for (DWORD size = kFirstModuleBuffer; size <= kLongestModulePath; size *= 2) {
    std::vector<wchar_t> buffer(size);
    const DWORD got = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (got == 0) return std::wstring();
    if (got < size) return std::wstring(buffer.data(), got);
  }
  return std::wstring();
}

// Whether two paths name the same file, however each is spelled (short names, links).
bool SameFile(const std::wstring& a, const std::wstring& b) {
  BY_HANDLE_FILE_INFORMATION info[2];
  const std::wstring* paths[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    HANDLE file = CreateFileW(paths[i]->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const BOOL got = GetFileInformationByHandle(file, &info[i]);
    CloseHandle(file);
    if (!got) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// The last name of a wide path.
std::wstring LastName(const std::wstring& path) {
  const std::size_t at = path.find_last_of(L"\\/");
  return at == std::wstring::npos ? path : path.substr(at + 1);
}

// Whether a request may never name a file whose own (long) name is name.
bool IsRefusedLongName(const std::wstring& name) {
  Text utf8;
  if (!NarrowToUtf8(name, utf8)) return true;
  return IsPartFileName(utf8) || IsReservedName(utf8);
}

// Whether the entry at wide is reached through an 8.3 short name (LUMIVO~1.ABC) that
// stands for a long name no request may use: an upload's part file, or a name the
// system would read otherwise. Names the system generates always hold "~", so other
// names cost no search; one that cannot be searched is refused.
bool IsShortNameOfRefused(const std::wstring& wide) {
  const std::wstring asked = LastName(wide);
  if (asked.find(L'~') == std::wstring::npos) return false;
  // Not a pattern: those characters never reach here from a request, but a search would expand them.
  if (asked.find_first_of(L"*?<>\"") != std::wstring::npos) return true;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wide.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return true;
  FindClose(search);  // nothing to do about a failed close of a search
  return IsRefusedLongName(found.cFileName);
}

}  // namespace

const char kPathSeparator = '\\';

NameEncoding TargetEncoding(const Text& decodedTarget) {
  return HasNonAscii(decodedTarget) && IsStrictUtf8(decodedTarget) ? NameEncoding::Utf8 : NameEncoding::Ansi;
}

bool IsTargetSeparator(char c) { return c == '/' || c == '\\'; }

bool IsReservedName(const Text& name) {
  // ":" names a drive or an alternate data stream; the system drops trailing dots and
  // spaces, so "a.txt." would be another spelling of "a.txt" and "..." one of "..".
  if (name.empty() || name.find(':') != Text::npos) return true;
  if (name.back() == '.' || name.back() == ' ') return true;
  // A device name counts with any extension and with spaces before it.
  return IsDeviceName(name);
}

EntryKind LookUp(const LocalPath& path) {
  std::wstring wide;
  if (!WidePath(path, wide)) return EntryKind::None;
  // Not FindFirstFile: it would take "*", "?", "<", ">" and '"' as patterns, and
  // whether a pattern matches would tell the client about names it never asked for.
  WIN32_FILE_ATTRIBUTE_DATA found;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &found)) {
    return GetLastError() == ERROR_ACCESS_DENIED ? EntryKind::Denied : EntryKind::None;
  }
  const DWORD attributes = found.dwFileAttributes;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
  if (IsShortNameOfRefused(wide)) return EntryKind::None;
  return EntryKind::File;
}

SystemPathText SystemPath(const Text& gbkPath) {
  std::wstring wide;
  return Widen(gbkPath, kGbkCodePage, wide) ? wide : std::wstring();
}

Text GbkFolderName(const SystemPathText& folder) {
  Text gbk;
  if (WideToGbkExact(folder, gbk) && SystemPath(gbk) == folder) return gbk;
  // The short name is the same folder in letters GBK holds, where the volume keeps one.
  const DWORD needed = GetShortPathNameW(folder.c_str(), nullptr, 0);
  if (needed == 0) return Text();
  std::wstring shortName(needed, L'\0');
  const DWORD got = GetShortPathNameW(folder.c_str(), shortName.data(), needed);
  if (got == 0 || got >= needed) return Text();
  shortName.resize(got);
  if (!WideToGbkExact(shortName, gbk) || SystemPath(gbk) != shortName) return Text();
  return gbk;
}

bool MayListFolder(const LocalPath& folder) {
  std::wstring wide;
  if (!WidePath(folder, wide)) return false;
  // A folder opens only with backup semantics; listing it needs FILE_LIST_DIRECTORY.
  HANDLE handle = CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool isFolder =
      GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  CloseHandle(handle);
  return isFolder;
}

bool ListFolder(const LocalPath& path, std::vector<FolderEntry>& entries) {
  entries.clear();
  std::wstring folder;
  if (!WidePath(path, folder)) return false;
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  // A drive's root holds no "." entry: nothing found there is an empty folder.
  if (search == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_NOT_FOUND && LookUp(path) == EntryKind::Folder;
  }
  const std::wstring program = ProgramFile();
  const std::wstring programName = program.substr(program.rfind(L'\\') + 1);
  do {
    const std::wstring name = found.cFileName;
    if (name.empty() || name[0] == L'.') continue;
    DWORD attributes = found.dwFileAttributes;
    if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE)) continue;
    const std::wstring whole = folder + name;
    // Only a name like the program's costs the two openings that tell whether it is the program.
    if (_wcsicmp(name.c_str(), programName.c_str()) == 0 && SameFile(whole, program)) continue;
    FILETIME modified = found.ftLastWriteTime;
    std::int64_t size = (static_cast<std::int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // A link: what it leads to is what serving it would give, and a dangling one gives nothing.
      WIN32_FILE_ATTRIBUTE_DATA target;
      if (!GetFileAttributesExW(whole.c_str(), GetFileExInfoStandard, &target)) continue;
      attributes = target.dwFileAttributes;
      modified = target.ftLastWriteTime;
      size = (static_cast<std::int64_t>(target.nFileSizeHigh) << 32) | target.nFileSizeLow;
    }
    FolderEntry listed;
    if (!NarrowToUtf8(name, listed.name)) continue;
    listed.isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    listed.size = listed.isFolder ? 0 : size;
    listed.modified = UnixTime(modified).seconds;
    entries.push_back(std::move(listed));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

bool FolderStamp(const LocalPath& folder, FileTime& stamp) {
  std::wstring wide;
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!WidePath(folder, wide) || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &info)) return false;
  stamp = UnixTime(info.ftLastWriteTime);
  return true;
}

Text LocalPathOfUri(const Text& host, const Text& path) {
  Text local = path;
  std::replace(local.begin(), local.end(), '/', '\\');
  // "/C:/site" (or the older "/C|/site") names a drive's folder; another host a share.
  if (host.empty()) {
    const bool drive = local.size() >= 3 && std::isalpha(static_cast<unsigned char>(local[1])) &&
                       (local[2] == ':' || local[2] == '|');
    if (!drive) return Text();
    local[2] = ':';
    return local.substr(1);
  }
  return "\\\\" + host + local;
}

bool IsFolder(const Text& path) {
  // The system drops trailing spaces and dots from a path's last name, so "C:\site "
  // is found as "C:\site"; but every file under it would then be looked for inside
  // "C:\site \", which does not exist. Such a text names no folder the server can use.
  std::size_t nameStart = 0;
  std::size_t nameEnd = 0;
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t length = static_cast<unsigned char>(path[at]) >= 0x80 ? 2 : 1;
    if (length == 1 && (IsTargetSeparator(path[at]) || path[at] == ':')) {
      // One separator at the end still names the folder before it.
      if (at + 1 < path.size()) nameStart = at + 1;
    } else {
      nameEnd = std::min(at + length, path.size());
    }
    at += length;
  }
  const Text last = nameEnd > nameStart ? path.substr(nameStart, nameEnd - nameStart) : Text();
  if (!last.empty() && last != "." && last != ".." && (last.back() == ' ' || last.back() == '.')) return false;
  return LookUp(LocalPath{path, ""}) == EntryKind::Folder;
}

Text ExecutableFolder() {
  const std::wstring path = ProgramFile();
  const std::size_t slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? Text() : GbkFolderName(path.substr(0, slash));
}

Text DefaultWebRoot() { return ExecutableFolder(); }

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(const LocalPath& path) {
  Close();
  denied_ = false;
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  std::wstring wide;
  if (!WidePath(path, wide)) return false;
  HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    denied_ = GetLastError() == ERROR_ACCESS_DENIED;
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  LARGE_INTEGER size;
  // Checked again on the open file, which may have come since the lookup.
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !GetFileSizeEx(file, &size) || IsShortNameOfRefused(wide)) {
    CloseHandle(file);
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  length_ = size.QuadPart;
  position_ = 0;
  modified_ = UnixTime(info.ftLastWriteTime);
  return true;
}

bool ReadOnlyFile::Seek(std::int64_t offset) {
  if (!IsOpen() || offset < 0) return false;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), distance, nullptr, FILE_BEGIN)) return false;
  position_ = offset;
  return true;
}

Bytes ReadOnlyFile::Read(std::size_t maximum) {
  if (!IsOpen() || AtEnd()) return Bytes();
  std::size_t wanted = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(std::min(maximum, kLargestRead)), length_ - position_));
  Bytes chunk(wanted, '\0');
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), chunk.data(), static_cast<DWORD>(wanted), &got, nullptr) || got == 0) {
    return Bytes();
  }
  chunk.resize(got);
  position_ += got;
  return chunk;
}

void ReadOnlyFile::Close() {
  if (!IsOpen()) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));  // nothing to do about a failed close of a read-only file
  handle_ = kNoHandle;
  length_ = 0;
  position_ = 0;
  modified_ = FileTime{};
}

}  // namespace lumivo
