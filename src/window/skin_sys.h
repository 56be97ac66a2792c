// What the skin needs of the system: an entry's existence, a new hidden file,
// and a library loaded by its full path with its entry point bound by name.
#pragma once

#include <cstddef>

#include "base/gbk_text.h"
#include "window/skin.h"

namespace lumivo {

// True when anything at all has the name path: a file, a folder, a link (even a dangling one).
bool EntryExists(const Text& path);

// Creates path as a new file, never replacing one, writes size bytes and marks it
// hidden alone (Windows; on Linux the leading dot of the name hides it). False
// when any step fails; a half-written file is removed.
bool WriteHiddenFile(const Text& path, const void* data, std::size_t size);

// The skin library of the running program when it is installed (Linux:
// ProgramIsInstalled), where its package put it; empty for a program unpacked into a
// folder of its own, and always on Windows: that program keeps its library beside itself.
Text InstalledSkinLibrary();

// Loads the library at path and binds kSkinEntryName; null when either fails,
// after saying so where the system has a place for it (Linux: one line on stderr).
SkinEntry LoadSkinEntry(const Text& path);

}  // namespace lumivo
