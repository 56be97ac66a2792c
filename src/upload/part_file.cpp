// The system-independent steps of a part file: the fresh name, the write loop, choosing
// the final name, the margin.
#include "upload/part_file.h"

#include <algorithm>

#include "upload/part_file_system.h"
#include "upload/upload_name.h"

namespace lumivo {
namespace {

// Fresh names tried when one exists already (two uploads met, or the random source failed).
constexpr int kCreateAttempts = 8;

}  // namespace

bool LeavesMargin(const LocalPath& folder, std::int64_t length) {
  const std::optional<DiskSpace> space = SpaceOf(folder);
  if (!space) return true;
  // The margin is 1% of the disk's size capped at 256 MiB: a disk of 10,000,000,000 bytes keeps
  // 100,000,000 free, while one of a terabyte keeps 268,435,456.
  const std::int64_t margin = std::min(space->total / 100 * kMarginPercent, kMostFreeMargin);
  return length <= space->free - margin;
}

PartFile::~PartFile() {
  // Keep and MakeFinal clear onDisk_, so only a part still owned is removed here.
  if (onDisk_) Remove();
}

bool PartFile::Create(const LocalPath& folder) {
  // Any part already held is given up first, so one object never holds two.
  Remove();
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const Text name = NewPartFileName();
    std::intptr_t handle = kNoHandle;
    const PartCreated created = CreatePartEntry(folder, name, handle);
    // A name that exists already is retried with a fresh one; any other failure ends at once.
    if (created == PartCreated::Exists) continue;
    if (created == PartCreated::Failed) return false;
    folder_ = folder;
    name_ = name;
    handle_ = handle;
    size_ = 0;
    onDisk_ = true;
    return true;
  }
  return false;
}

bool PartFile::Reopen(const LocalPath& folder, const Text& partName) {
  Remove();
  // Only names shaped as a part file's are opened, so a resume never appends to an ordinary file.
  if (!IsPartFileName(partName)) return false;
  std::intptr_t handle = kNoHandle;
  std::int64_t size = 0;
  if (!OpenPartEntryAtEnd(folder, partName, handle, size)) return false;
  folder_ = folder;
  name_ = partName;
  handle_ = handle;
  size_ = size;
  onDisk_ = true;
  return true;
}

WriteResult PartFile::Write(const char* data, std::size_t size) {
  if (!IsOpen()) return WriteResult::Failed;
  while (size > 0) {
    std::size_t wrote = 0;
    const WriteResult result = WritePartSome(handle_, data, size, wrote);
    if (result != WriteResult::Written) return result;
    // A write that took no bytes counts as a failure; looping on it would never end.
    if (wrote == 0) return WriteResult::Failed;
    data += wrote;
    size -= wrote;
    size_ += static_cast<std::int64_t>(wrote);
  }
  return WriteResult::Written;
}

void PartFile::Keep() {
  CloseHandle();
  onDisk_ = false;
}

WriteResult PartFile::MakeFinal(const Text& name, Text& savedName) {
  // A close can be where a late-writing file system reports the disk full, so the bytes are taken
  // as lost.
  if (!CloseHandle()) {
    Remove();
    return WriteResult::DiskFull;
  }
  // n is tried upward from 0, and the first free name is taken.
  for (int n = 0; n <= kMostNumbers; ++n) {
    const Text candidate = NumberedName(name, n);
    bool taken = false;
    if (RenameTo(candidate, taken)) {
      onDisk_ = false;
      savedName = candidate;
      return WriteResult::Written;
    }
    // A failure other than a name in use ends the search and the part is removed.
    if (!taken) break;
  }
  Remove();
  return WriteResult::Failed;
}

void PartFile::Remove() {
  CloseHandle();
  if (onDisk_) {
    RemovePartEntry(folder_, name_);  // should it fail, the hidden part is never listed nor served
    onDisk_ = false;
  }
  size_ = 0;
}

bool RemovePartFile(const LocalPath& folder, const Text& partName) {
  // The name is checked first, so no other file can be removed by this call.
  return IsPartFileName(partName) && RemovePartEntry(folder, partName);
}

}  // namespace lumivo
