// How Stop ends the wait of a worker blocked in Accept on the listening socket.
#pragma once

#include "net/tcp_socket.h"

namespace lumivo {

// Makes a blocked Accept on listener fail now and every later one fail too. The
// listener object stays alive; whether its handle is closed here or by its last
// holder depends on what the system needs to wake the waiter.
void StopListening(TcpSocket& listener);

}  // namespace lumivo
