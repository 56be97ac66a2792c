// What the skin tests look at in the file system: an entry's kind, size, mode
// or attributes, time and contents, and a way to age an entry's time.
#pragma once

#include <cstdint>
#include <string>

#include "base/gbk_text.h"

namespace lumivo {

struct EntryState {
  bool exists = false;
  bool folder = false;
  std::uint64_t size = 0;
  std::uint32_t mode = 0;  // permission bits on Linux, attributes on Windows
  std::int64_t time = 0;   // last change, in the system's own units
  std::string contents;    // a file's bytes
  bool operator==(const EntryState&) const = default;
};

// The state of the entry at path (not following a link).
EntryState Describe(const Text& path);
// Sets the entry's last-change time far into the past, so that any write would show.
bool AgeEntry(const Text& path);
// True when the file at path counts as hidden on this system.
bool IsHidden(const Text& path);
// True when an unusable skin library is reported on standard error (Linux); Windows stays silent.
bool ReportsUnusableLibrary();
// Gives the entry unusual mode bits or attributes, so that a rewrite would show.
bool MarkUnusual(const Text& path);
// Lets other users write the file (Linux); false where the system has no such bits to set.
bool LetOthersWrite(const Text& path);
// Makes the file read-only: its owner may not write it either.
bool MakeReadOnly(const Text& path);
// Makes link a symbolic link to target; false where the system does not let an ordinary user.
bool MakeLink(const Text& link, const Text& target);

}  // namespace lumivo
