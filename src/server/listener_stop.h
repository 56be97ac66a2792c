// How many workers wait in Accept on one listening socket, and how Stop ends their wait.
#pragma once

#include "net/tcp_socket.h"

namespace lumivo {

// Makes a blocked Accept on listener fail now and every later one fail too. The
// listener object stays alive; whether its handle is closed here or by its last
// holder depends on what the system needs to wake the waiter.
void StopListening(TcpSocket& listener);

// Workers that, having served, go straight back to Accept instead of freeing their
// slot while fewer than this many wait there: under load a worker then finds the
// next connection already queued, where a hand-off to a held thread costs two
// thread switches per connection. 1 keeps exactly one waiter.
extern const int kWaitersKept;

}  // namespace lumivo
