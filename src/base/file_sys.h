// The file system as the server sees it: how a target's bytes name files here,
// the existence lookup, a read-only file that never blocks on opening, and the
// executable's folder.
#pragma once

#include <cstddef>
#include <cstdint>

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
  Text root;  // the web root in the system's own encoding, as given
  Text rest;  // the target's part: empty, or starting with kPathSeparator
  NameEncoding encoding = NameEncoding::Bytes;  // how rest is to be read

  // The whole path as one byte string (mixed encodings on Windows when rest is UTF-8).
  Text Whole() const { return root + rest; }
};

// What a path names.
enum class EntryKind { None, File, Folder, Other };

// The encoding this system uses for the bytes of a decoded target.
NameEncoding TargetEncoding(const Text& decodedTarget);

// True when byte c separates folders in a target: "/" everywhere, and "\" on Windows.
bool IsTargetSeparator(char c);

// True when a single segment name must never be looked up on this system, beyond
// "." and ".." (Windows: any ":", device names, trailing dots or spaces).
bool IsReservedName(const Text& name);

// The kind of entry at path, following symbolic links: a regular file, a folder,
// anything else, or nothing (stat; FindFirstFile on Windows, where * and ? match).
EntryKind LookUp(const LocalPath& path);

// Whether path, a folder as the user writes it (a trailing separator and a drive's
// root included), names an existing folder, following symbolic links.
bool IsFolder(const Text& path);

// The folder holding the running executable, without a trailing separator; empty when unknown.
Text ExecutableFolder();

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
  // True while a file is held.
  bool IsOpen() const { return handle_ != kNoHandle; }
  // The file's length in bytes when it was opened.
  std::int64_t Length() const { return length_; }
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
};

}  // namespace lumivo
