// FinishConnection: ends an answered connection so that closing it never resets it.
#pragma once

#include "net/tcp_socket.h"

namespace lumivo {

constexpr int kLingerTimeLimit = 5;   // seconds an answered peer has at most to close its end
constexpr int kLingerQuietLimit = 1;  // seconds of silence after which it is not waited for

// Ends the sending side, so the peer reads the end of the stream after the last byte
// sent, then reads and drops what the peer still sends until it closes, goes quiet
// or the time is up. Closing with unread bytes makes the system reset the
// connection, and a reset destroys answer bytes the peer has not read yet.
void FinishConnection(TcpSocket& connection);

}  // namespace lumivo
