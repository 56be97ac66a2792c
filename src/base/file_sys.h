// The file system as the server sees it: how a target's bytes name files here,
// the existence lookup, a folder's entries, a read-only file that never blocks on
// opening, and the executable's folder. Folder texts the user sees are GBK; they
// become the system's own names (UTF-8 on Linux, UTF-16 on Windows) only in this layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/gbk_text.h"

namespace lumivo {

// The separator this system puts between folders of a local path ("\" on Windows, "/" elsewhere).
extern const char kPathSeparator;

// How the bytes of a decoded request target name files on this system.
enum class NameEncoding {
  Bytes,  // the bytes are the name as they stand, scanned byte by byte (Linux, UTF-8 names)
  Ansi,   // GBK text (code page 936, whatever the system uses), scanned character by character (Windows)
  Utf8,   // UTF-8 with non-ASCII bytes, reached through the wide-character functions (Windows)
};

// A path under the web root: the root as the user gave it, then the target's part.
struct LocalPath {
  Text root;  // the web root as GBK text, as the user gave it
  Text rest;  // the target's part: empty, or starting with kPathSeparator
  NameEncoding encoding = NameEncoding::Bytes;  // how rest is to be read

  // The whole path as one byte string. Only with an ASCII root is it a name the system
  // reads as it stands: otherwise the root is GBK and the rest may be UTF-8.
  Text Whole() const { return root + rest; }
};

// What a path names.
enum class EntryKind {
  None,
  File,
  Folder,
  Other,
  Denied,  // the system refuses this user the entry: a folder on the way may not be searched
};

// A modification time: seconds since 1970-01-01 UTC and the part of a second below them.
struct FileTime {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;  // 0 to 999,999,999
};

// The encoding this system uses for the bytes of a decoded target.
NameEncoding TargetEncoding(const Text& decodedTarget);

// True when byte c separates folders in a target: "/" everywhere, and "\" on Windows.
bool IsTargetSeparator(char c);

// True when a single segment name must never be looked up on this system, beyond
// "." and ".." (Windows: any ":", device names, trailing dots or spaces).
bool IsReservedName(const Text& name);

// The kind of entry at path, following symbolic links: a regular file, a folder,
// anything else, nothing, or one this user may not reach. No character acts as a
// wildcard: the name is taken as it stands.
EntryKind LookUp(const LocalPath& path);

// Whether this user may read the list of names in folder; false also when it is no folder.
bool MayListFolder(const LocalPath& folder);

// One entry of a folder as a listing shows it.
struct FolderEntry {
  Text name;                  // UTF-8 on Windows; the name's own bytes elsewhere
  bool isFolder = false;
  std::int64_t size = 0;      // bytes; 0 for a folder
  std::int64_t modified = 0;  // seconds since 1970-01-01 00:00 UTC
};

// The files and folders in the folder at path that a listing may show, in no order.
// Symbolic links count as what they lead to, as LookUp follows them; left out are
// names starting with ".", entries the system marks hidden or system, anything that
// is neither file nor folder, and the running program's own file. False, with no
// entries, when the folder cannot be read.
bool ListFolder(const LocalPath& path, std::vector<FolderEntry>& entries);

// The modification time of the folder at path itself: it changes when an entry is
// added, removed or renamed, not when a file in it is written. False when it cannot be had.
bool FolderStamp(const LocalPath& folder, FileTime& stamp);

#if defined(_WIN32)
using SystemPathText = std::wstring;
#else
using SystemPathText = std::string;
#endif

// A GBK path as the system's file functions take it (UTF-8 on Linux, UTF-16 on
// Windows); empty when it is empty or is not GBK text. Characters GBK lacks come
// in GB18030's four-byte forms, so that a folder of any name has a text.
SystemPathText SystemPath(const Text& gbkPath);

// A folder's system name as GBK text (four-byte forms included) that names it
// again; empty when none does (on Linux, a name that is not UTF-8). On Windows a
// name that is no text (an unpaired surrogate) is given by its short (8.3) form
// where the volume keeps one.
Text GbkFolderName(const SystemPathText& folder);

// The local path that a file:// URI with host (empty for this machine) and path
// ("/" and then the rest, decoded, GBK) names on this system; empty when none.
Text LocalPathOfUri(const Text& host, const Text& path);

// Whether path, a folder as the user writes it (a trailing separator and a drive's
// root included), names an existing folder, following symbolic links.
bool IsFolder(const Text& path);

// The folder holding the running executable, as GbkFolderName gives it, without a
// trailing separator; empty when unknown or when GBK cannot name it.
Text ExecutableFolder();

// The web-root box's first text: the executable's folder. On Linux, a program that
// lives in a system folder (IsSystemFolder: installed, say in /usr/bin) gets
// SharingFolder() instead, whoever runs it, so that it never offers its own system
// folder to the network.
Text DefaultWebRoot();

#ifndef _WIN32
// Whether folder, an absolute path without symbolic links (as ExecutableFolder gives
// it), is where installed programs live rather than a folder of the user's: the root,
// the trees /usr, /opt, /bin, /sbin, /lib*, /etc, /boot and /snap, and home's .local,
// the user's own tree of that kind (home: the real home folder, GBK like folder, or
// empty). Decided by the place alone: root may write anywhere, and a folder nobody
// writes (a disc, a read-only mount) may still be the site.
bool IsSystemFolder(const Text& folder, const Text& home);

// Whether the running program is installed: IsSystemFolder of its folder, with the
// user's home folder.
bool ProgramIsInstalled();

// The desktop's folder for sharing (XDG_PUBLICSHARE_DIR of the user's user-dirs.dirs,
// usually ~/Public) as GBK text when it is set and exists; empty otherwise, and
// never the home folder.
Text SharingFolder();
#endif

// A regular file opened for reading only, sharing it with other readers and writers.
// Opening never blocks, whatever the path names; the handle closes with the object.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Opens path; false, and nothing held, when it cannot be opened or is not a regular file.
  bool Open(const LocalPath& path);
  // Whether the last Open failed because this user may not read the file.
  bool Denied() const { return denied_; }
  // True while a file is held.
  bool IsOpen() const { return handle_ != kNoHandle; }
  // The file's length in bytes when it was opened.
  std::int64_t Length() const { return length_; }
  // The file's modification time when it was opened.
  FileTime Modified() const { return modified_; }
  // Moves the position to offset bytes from the beginning; false when it cannot.
  bool Seek(std::int64_t offset);
  // Up to maximum bytes from the position, never reading past the length seen at opening;
  // empty at the end, on failure, or when the file has shrunk since it was opened.
  Bytes Read(std::size_t maximum);
  // True when the position is at or beyond the length seen at opening.
  bool AtEnd() const { return position_ >= length_; }
  // The position Seek and Read left, counted from the beginning.
  std::int64_t Position() const { return position_; }
  // The system's handle (a descriptor, or a Windows HANDLE's value), for sending the
  // file without reading it here; the object keeps owning it.
  std::intptr_t NativeHandle() const { return handle_; }
  // Releases the file; harmless when none is held.
  void Close();

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  std::intptr_t handle_ = kNoHandle;  // a descriptor, or a Windows HANDLE's value
  std::int64_t length_ = 0;
  std::int64_t position_ = 0;
  FileTime modified_;
  bool denied_ = false;
};

}  // namespace lumivo
