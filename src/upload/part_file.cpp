// The system-independent steps of a part file: choosing the final name, the margin.
#include "upload/part_file.h"

#include <algorithm>

#include "upload/upload_name.h"

namespace lumivo {

bool LeavesMargin(const LocalPath& folder, std::int64_t length) {
  const std::optional<DiskSpace> space = SpaceOf(folder);
  if (!space) return true;
  const std::int64_t margin = std::min(space->total / 100 * kMarginPercent, kMostFreeMargin);
  return length <= space->free - margin;
}

PartFile::~PartFile() {
  if (onDisk_) Remove();
}

void PartFile::Keep() {
  CloseHandle();
  onDisk_ = false;
}

WriteResult PartFile::MakeFinal(const Text& name, Text& savedName) {
  if (!CloseHandle()) {
    Remove();
    return WriteResult::DiskFull;
  }
  for (int n = 0; n <= kMostNumbers; ++n) {
    const Text candidate = NumberedName(name, n);
    bool taken = false;
    if (RenameTo(candidate, taken)) {
      onDisk_ = false;
      savedName = candidate;
      return WriteResult::Written;
    }
    if (!taken) break;
  }
  Remove();
  return WriteResult::Failed;
}

}  // namespace lumivo
