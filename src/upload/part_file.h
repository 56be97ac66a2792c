// PartFile: the hidden file in the target folder that an upload's bytes go to until
// they have come whole, then renamed to its final name without ever replacing a file;
// and the disk's free space, with the margin an upload must leave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/file_sys.h"
#include "base/gbk_text.h"

namespace lumivo {

// The most free space an upload leaves untouched; on a small disk, kMarginPercent of it.
constexpr std::int64_t kMostFreeMargin = std::int64_t{256} << 20;
constexpr std::int64_t kMarginPercent = 1;
// Numbered names tried at the rename before giving up: " (1)" to " (kMostNumbers)".
constexpr int kMostNumbers = 9999;

// What one write to a part file came to.
enum class WriteResult {
  Written,   // every byte is in the file
  DiskFull,  // the disk (or the user's quota) has no room left
  Failed,    // any other failure
};

// A disk's size and the bytes this user may still write on it.
struct DiskSpace {
  std::int64_t free = 0;
  std::int64_t total = 0;
};

// The space of the disk holding folder; nothing when the system does not say.
std::optional<DiskSpace> SpaceOf(const LocalPath& folder);

// Whether length more bytes leave the disk at least its margin: min(kMarginPercent of
// it, kMostFreeMargin) free. A disk that does not tell its space is given the benefit.
bool LeavesMargin(const LocalPath& folder, std::int64_t length);

// Whether folder, every link on its way followed, still lies inside its root (links
// followed too): a link inside the root that leads out of it takes no upload.
bool IsWithinRoot(const LocalPath& folder);

// A part file, created exclusively and hidden, removed when the object goes unless it
// was made final or kept. Names in a folder, like a decoded target, are read as
// TargetEncoding(name) says (UTF-8 or GBK on Windows, bytes on Linux). Sizes are 64-bit: files beyond 4 GiB on both systems.
class PartFile {
 public:
  PartFile() = default;
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Creates a new empty part file with a fresh name in folder; false when none could be made.
  bool Create(const LocalPath& folder);
  // Opens the existing part file partName in folder to append at its end (a resumed
  // upload); false when there is none.
  bool Reopen(const LocalPath& folder, const Text& partName);
  // Whether a part file is held open.
  bool IsOpen() const { return handle_ != kNoHandle; }
  // The part file's name in its folder.
  const Text& Name() const { return name_; }
  // The bytes the part file holds.
  std::int64_t Size() const { return size_; }
  // Appends size bytes at data.
  WriteResult Write(const char* data, std::size_t size);
  // Closes the part and renames it to name, or to NumberedName(name, n) for the first
  // n that names nothing, never replacing an entry; the file is then an ordinary one
  // under savedName. Written: saved; DiskFull when the closing found no room (the part
  // is removed); Failed when no name could be taken (the part is removed).
  WriteResult MakeFinal(const Text& name, Text& savedName);
  // Closes the part and leaves it on disk for a later Reopen.
  void Keep();
  // Closes the part and removes it; harmless when none is held.
  void Remove();

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  // Closes the handle; false when the system reports the written bytes lost.
  bool CloseHandle();
  // Renames the closed part to the entry name when that names nothing: true when
  // renamed; false with taken set when the name exists, else a failure.
  bool RenameTo(const Text& name, bool& taken);

  LocalPath folder_;
  Text name_;
  std::intptr_t handle_ = kNoHandle;  // a descriptor, or a Windows HANDLE's value
  std::int64_t size_ = 0;
  bool onDisk_ = false;  // the part exists and is this object's to remove
};

// Removes the part file partName from folder (an upload given up while not open);
// false when it could not be removed. Refuses any name that is not a part file's.
bool RemovePartFile(const LocalPath& folder, const Text& partName);

}  // namespace lumivo
