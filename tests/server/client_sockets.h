// What hostile test clients do to their sockets beyond TcpSocket: end with a
// reset instead of a close, and keep a small receive buffer so that a client
// that stops reading holds the server's Send soon; and how many bytes wait
// unread on a socket.
#pragma once

#include "net/tcp_socket.h"

namespace lumivo {

// Makes the next close of handle send a reset (linger on, time 0).
bool ResetOnClose(SocketHandle handle);

// Sets the receive buffer of handle to bytes (the system may round it).
bool SetReceiveBuffer(SocketHandle handle, int bytes);

// The bytes that have arrived on handle and were not received yet; -1 on failure.
int UnreadBytes(SocketHandle handle);

}  // namespace lumivo
