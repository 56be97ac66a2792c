// The system calls under PartFile, one set per system; the steps around them are shared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/file_sys.h"
#include "base/gbk_text.h"
#include "upload/part_file.h"

namespace lumivo {

// What an exclusive create of a part file came to.
enum class PartCreated {
  Created,  // the file is new and open
  Exists,   // an entry of that name is there already
  Failed,   // any other failure
};

// Creates the hidden part file name in folder, never opening an existing one; handle gets it.
PartCreated CreatePartEntry(const LocalPath& folder, const Text& name, std::intptr_t& handle);
// Opens the existing disk file name in folder for writing at its end; size gets its length.
bool OpenPartEntryAtEnd(const LocalPath& folder, const Text& name, std::intptr_t& handle, std::int64_t& size);
// Writes some of the size bytes at data to handle (size > 0); wrote gets how many.
WriteResult WritePartSome(std::intptr_t handle, const char* data, std::size_t size, std::size_t& wrote);
// Removes the entry name from folder; false when it could not be removed.
bool RemovePartEntry(const LocalPath& folder, const Text& name);

}  // namespace lumivo
