// Threads asleep in a socket call: tests that wake a blocked call, or that need a
// worker stuck on a full connection, act once the system shows the thread asleep
// there rather than after a pause. Linux shows each thread's current system call;
// Windows shows nothing of the kind, so there the wait is a pause, and a test can
// pass without the call having blocked.
#pragma once

#include <cstdint>

namespace lumivo {

enum class BlockingCall {
  Accept,    // waiting for a connection
  Transfer,  // waiting for a socket to become readable or writable, receiving or sending
};

// The calling thread's id, for WaitUntilBlockedIn.
std::uint64_t CurrentThreadId();

// Waits until the thread (0: any thread of this process but the caller) sleeps in
// call; false when it does not within a bound that only a fault reaches.
bool WaitUntilBlockedIn(BlockingCall call, std::uint64_t thread = 0);

}  // namespace lumivo
