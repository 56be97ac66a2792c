/*
 * Builds a UTF-16 path from the root and the GBK- or UTF-8-encoded rest, opens the entry with no
 * access rights, and asks the system for its final path, which has links followed. The result is
 * lowercased so that comparisons ignore case. IsWithin matches on whole '\\'-separated segments.
 */
#include <windows.h>

#include <climits>

#include "base/gbk_convert.h"
#include "zip/real_location.h"

namespace lumivo {
namespace {

// The handle of an entry opened for no access but its name; closed with the object.
class NameHandle {
 public:
  // FILE_FLAG_BACKUP_SEMANTICS lets folders be opened as well as files, and the full sharing mode
  // does not stop others from reading, writing or deleting the entry while this handle is held.
  explicit NameHandle(const std::wstring& path)
      : handle_(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  ~NameHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  NameHandle(const NameHandle&) = delete;
  NameHandle& operator=(const NameHandle&) = delete;
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The rest of a path as UTF-16 by its encoding; false when it is no text of it.
bool WideRest(const LocalPath& path, std::wstring& out) {
  out.clear();
  if (path.rest.empty()) return true;
  if (path.encoding != NameEncoding::Utf8) {
    out = GbkToWide(path.rest);
    return !out.empty();
  }
  // MultiByteToWideChar takes an int length. The first call, with no buffer, only measures, and
  // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail instead of being replaced.
  if (path.rest.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const int size = static_cast<int>(path.rest.size());
  const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.rest.data(), size, nullptr, 0);
  if (needed <= 0) return false;
  out.resize(static_cast<std::size_t>(needed));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.rest.data(), size, out.data(), needed) == needed;
}

}  // namespace

SystemPathText RealLocation(const LocalPath& path) {
  std::wstring whole = SystemPath(path.root);
  std::wstring rest;
  if (whole.empty() || !WideRest(path, rest)) return std::wstring();
  whole += rest;
  if (whole.find(L'\0') != std::wstring::npos) return std::wstring();
  const NameHandle entry(whole);
  if (entry.Get() == INVALID_HANDLE_VALUE) return std::wstring();
  std::wstring real(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(entry.Get(), real.data(), static_cast<DWORD>(real.size()), 0);
  // The first try allows MAX_PATH characters. When the path is longer, the call returns the room
  // needed including the terminator, so a second call with length + 1 characters fits unless the
  // name changed in between.
  if (length >= real.size()) {
    real.assign(length + 1, L'\0');
    length = GetFinalPathNameByHandleW(entry.Get(), real.data(), static_cast<DWORD>(real.size()), 0);
  }
  if (length == 0 || length >= real.size()) return std::wstring();
  real.resize(length);
  // Names differing only in case are one entry here.
  CharLowerBuffW(real.data(), length);
  return real;
}

bool IsWithin(const SystemPathText& inner, const SystemPathText& outer) {
  if (outer.empty() || inner.compare(0, outer.size(), outer) != 0) return false;
  return inner.size() == outer.size() || outer.back() == L'\\' || inner[outer.size()] == L'\\';
}

}  // namespace lumivo
