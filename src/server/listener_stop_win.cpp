// Windows sockets cannot shut a listener down: later accepts would still wait. Only
// closing it makes every accept on it fail. A waiter that read the handle just before
// fails on the closed handle; no new listener can take the handle's value meanwhile,
// since only Start makes one and Start waits for that waiter to give up.
#include "server/listener_stop.h"

namespace lumivo {

// Several threads blocked in accept on one listener lost it under load in the
// Windows build's tests (a failed accept after a few connections); one waiter,
// handing the waiting on with each connection, holds.
const int kWaitersKept = 1;

void StopListening(TcpSocket& listener) {
  listener.Close();
}

}  // namespace lumivo
