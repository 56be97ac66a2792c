#include "support/blocked_thread.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace lumivo {
namespace {

// Long enough for the thread to reach its call on a loaded machine.
constexpr auto kLetItBlock = std::chrono::milliseconds(200);

}  // namespace

std::uint64_t CurrentThreadId() { return GetCurrentThreadId(); }

bool WaitUntilBlockedIn(BlockingCall, std::uint64_t) {
  std::this_thread::sleep_for(kLetItBlock);
  return true;
}

}  // namespace lumivo
