/*
 * Linux side of the skin tests' file-system helpers: Describe reads an entry with lstat, so a link
 * is described rather than its target, and reads a regular file's bytes; AgeEntry backdates times
 * with utimensat; the mode helpers use chmod and MakeLink uses symlink. Each helper reports
 * success as true and any failing call as false.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "base/file_sys.h"
#include "skin/skin_test_sys.h"

namespace lumivo {

EntryState Describe(const Text& path) {
  EntryState state;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return state;
  state.exists = true;
  state.folder = S_ISDIR(st.st_mode);
  state.size = static_cast<std::uint64_t>(st.st_size);
  state.mode = st.st_mode;
  // Seconds and nanoseconds folded into one count of nanoseconds, so even a sub-second write
  // changes the value.
  state.time = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // Only regular files are read; a folder or link keeps empty contents.
  if (S_ISREG(st.st_mode)) {
    std::ifstream in(path, std::ios::binary);
    state.contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return state;
}

bool AgeEntry(const Text& path) {
  // Access and change time both set to the same fixed moment; AT_SYMLINK_NOFOLLOW changes a link
  // itself, not its target.
  const struct timespec times[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
  return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool IsHidden(const Text& path) {
  const std::size_t slash = path.rfind('/');
  // Hidden means the last path part starts with a dot: "/a/.b" is hidden, "/a/b" is not, and "/a/"
  // is not since nothing follows the slash.
  return slash != Text::npos && slash + 1 < path.size() && path[slash + 1] == '.';
}

bool MarkUnusual(const Text& path) { return chmod(path.c_str(), 0604) == 0; }

bool ReportsUnusableLibrary() { return true; }

bool LetOthersWrite(const Text& path) { return chmod(path.c_str(), 0666) == 0; }

bool MakeReadOnly(const Text& path) { return chmod(path.c_str(), 0444) == 0; }

bool MakeLink(const Text& link, const Text& target) { return symlink(target.c_str(), link.c_str()) == 0; }

}  // namespace lumivo
