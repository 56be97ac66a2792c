// Where an entry really lies once links are followed, so that an archive never leaves
// the shared folder through a link and never walks a folder loop twice.
#pragma once

#include "base/file_sys.h"

namespace lumivo {

// The place path names with every link resolved, in a form this system compares
// (case folded on Windows); empty when it cannot be had.
SystemPathText RealLocation(const LocalPath& path);

// Whether real location inner is outer itself or lies below it.
bool IsWithin(const SystemPathText& inner, const SystemPathText& outer);

}  // namespace lumivo
