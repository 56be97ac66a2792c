/*
 * Linux form of LockedFile: Lock removes all permission bits from the file and then tries to open
 * it for reading; a refused open means the lock holds. Once the mode has been changed, the
 * destructor gives the file mode 0644 whether or not Lock succeeded.
 */
#include "support/locked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivo {

const bool kLockDeniesPermission = true;

LockedFile::~LockedFile() {
  // Sets mode 0644, not the mode the file had before Lock.
  if (!path_.empty()) chmod(path_.c_str(), 0644);
}

bool LockedFile::Lock(const std::filesystem::path& path) {
  if (chmod(path.c_str(), 0) != 0) return false;
  path_ = path;
  const int probe = open(path.c_str(), O_RDONLY);
  // The open failing is the proof that this process can no longer read it.
  if (probe < 0) return true;
  close(probe);  // privileged: permissions do not stop this process
  // path_ stays set, so the destructor still restores the mode even though Lock reports failure.
  return false;
}

}  // namespace lumivo
