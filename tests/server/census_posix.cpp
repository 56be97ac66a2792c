#include <dirent.h>
#include <sys/resource.h>

#include <cerrno>

#include "server/census.h"

namespace lumivo {

namespace {

// Entries of a /proc folder, less "." and "..", and less the folder's own descriptor.
int CountEntries(const char* folder, bool ownDescriptor) {
  DIR* listing = opendir(folder);
  if (listing == nullptr) return -1;
  int count = 0;
  while (dirent* entry = readdir(listing)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(listing);
  return ownDescriptor ? count - 1 : count;
}

}  // namespace

int CountOpenHandles() { return CountEntries("/proc/self/fd", true); }

int CountThreads() { return CountEntries("/proc/self/task", false); }

void RaiseHandleLimit(int count) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_cur >= static_cast<rlim_t>(count)) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= static_cast<rlim_t>(count)
                       ? static_cast<rlim_t>(count)
                       : limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

int PassingAcceptError() { return EMFILE; }

}  // namespace lumivo
