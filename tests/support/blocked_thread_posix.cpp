/*
 * Linux side of waiting for a thread blocked in a socket call: a BlockingCall maps to the system
 * call numbers that can block in it, and each thread's state letter and current call are read from
 * /proc/self/task. WaitUntilBlockedIn polls one named thread, or every thread but the caller,
 * until one sleeps in such a call or the limit passes.
 */
#include "support/blocked_thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace lumivo {
namespace {

// Reached only when the thread never blocks; a normal wait ends on the first poll that sees it
// asleep.
constexpr auto kLimit = std::chrono::seconds(20);
constexpr auto kPoll = std::chrono::milliseconds(2);

// Some architectures have no plain accept, poll or select call, hence the conditional entries; the
// others are common to all.
std::vector<long> CallsOf(BlockingCall call) {
  if (call == BlockingCall::Accept) {
    return {
#ifdef SYS_accept
        SYS_accept,
#endif
        SYS_accept4};
  }
  return {
#ifdef SYS_poll
      SYS_poll,
#endif
#ifdef SYS_select
      SYS_select,
#endif
      SYS_ppoll, SYS_pselect6, SYS_recvfrom, SYS_recvmsg, SYS_sendto, SYS_sendmsg, SYS_sendfile};
}

// Whether the task sleeps (state S) inside one of calls, as the kernel reports it.
bool Sleeps(const std::filesystem::path& task, const std::vector<long>& calls) {
  // Read fresh each poll, since the kernel produces stat and syscall at the moment they are read.
  std::ifstream stat(task / "stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The state follows the command name, which is in parentheses and may hold spaces.
  const std::size_t close = line.rfind(')');
  // The state letter sits two past the last ')': in "12 (a b) S 1", close is at 7 and line[9] is
  // 'S'.
  if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'S') return false;
  std::ifstream syscall(task / "syscall");
  long number = -1;
  // A sleeping thread's syscall file starts with the call number; a running one holds text, so the
  // number read fails.
  if (!(syscall >> number)) return false;  // "running"
  for (long c : calls) {
    if (number == c) return true;
  }
  return false;
}

bool AnyOtherSleeps(const std::vector<long>& calls) {
  // The caller's kernel thread id, matched against task folder names so the caller itself is
  // skipped.
  const std::string self = std::to_string(syscall(SYS_gettid));
  std::error_code error;
  // The error_code form gives no entries instead of throwing if the folder cannot be read.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    if (task.path().filename() != self && Sleeps(task.path(), calls)) return true;
  }
  return false;
}

}  // namespace

std::uint64_t CurrentThreadId() { return static_cast<std::uint64_t>(syscall(SYS_gettid)); }

bool WaitUntilBlockedIn(BlockingCall call, std::uint64_t thread) {
  const std::vector<long> calls = CallsOf(call);
  // Built for a named thread; when thread is 0 it goes unused and AnyOtherSleeps looks at every
  // task instead.
  const std::filesystem::path task = "/proc/self/task/" + std::to_string(thread);
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  for (;;) {
    // Checked before the deadline, so a thread already blocked is found at once even with a zero
    // wait left.
    if (thread == 0 ? AnyOtherSleeps(calls) : Sleeps(task, calls)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace lumivo
