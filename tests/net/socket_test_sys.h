// What the socket tests need of the system beyond TcpSocket: switching a handle
// between blocking and non-blocking, as other code might do behind its back, and
// fixing its buffer sizes so that a test can fill them.
#pragma once

#include "net/tcp_socket.h"

namespace lumivo::test {

// Makes calls on handle return at once instead of waiting (or wait again).
bool SetNonBlocking(SocketHandle handle, bool nonBlocking);

// Sets both the send and the receive buffer to bytes (the system may round it),
// which also stops the system from growing them.
bool SetBufferSizes(SocketHandle handle, int bytes);

}  // namespace lumivo::test
