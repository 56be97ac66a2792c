// What the skin needs of the system: a new hidden file, a file removed, the
// library loaded only while it is checked to be the carried one, and a library
// loaded by its full path with its entry point bound by name.
#pragma once

#include <cstddef>

#include "base/gbk_text.h"
#include "skin/skin.h"

namespace lumivo {

// Creates path as a new file, never replacing one, writes size bytes and marks it
// hidden alone (Windows; on Linux the leading dot of the name hides it). False
// when any step fails; a half-written file is removed.
bool WriteHiddenFile(const Text& path, const void* data, std::size_t size);

// The skin library of the running program when it is installed (Linux:
// ProgramIsInstalled), where its package put it; empty for a program unpacked into a
// folder of its own, and always on Windows: that program keeps its library beside itself.
Text InstalledSkinLibrary();

// Removes the file or link at path, never a folder; true when nothing of that name is left.
bool RemoveFile(const Text& path);

// What LoadVerifiedLibrary found at a path.
enum class LibraryCheck {
  Loaded,    // the carried library, loaded and bound
  Missing,   // nothing of that name
  Differs,   // another file, a link, or the carried bytes in a file others could change
  Unusable,  // a folder, or the carried bytes that would not load or bind
};
// Opens path without following a link and, only when it is a plain file holding exactly
// the size bytes of data that no other user can change (Windows: nobody, while it is
// held open), loads that very file and binds kSkinEntryName into entry. A file that was
// checked is the file loaded: nobody can put another in its place in between.
LibraryCheck LoadVerifiedLibrary(const Text& path, const void* data, std::size_t size, SkinEntry& entry);

// Says that the library at path cannot be used, where the system has a place for it
// (Linux: one line on stderr naming the file and the entry point; Windows: nowhere).
void ReportNoSkin(const Text& path);

// Loads the library at path and binds kSkinEntryName; null when either fails, after
// ReportNoSkin. For a library nobody but the system can write (an installed package's).
SkinEntry LoadSkinEntry(const Text& path);

}  // namespace lumivo
