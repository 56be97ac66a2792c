// What a test needs to know about the process and the system it runs on: open
// handles and threads (to find leaks), the descriptor limit, and an Accept error
// the system counts as passing.
#pragma once

namespace lumivo {

// Open descriptors (Linux) or handles (Windows) of this process.
int CountOpenHandles();
// Threads of this process.
int CountThreads();
// Lets the process hold at least count descriptors where the system limits them.
void RaiseHandleLimit(int count);
// An error code that TcpSocket::IsTransientAcceptError counts as passing.
int PassingAcceptError();

}  // namespace lumivo
