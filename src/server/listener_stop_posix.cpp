// Linux wakes a blocked accept by shutting the listener down, and every later accept
// on it fails, so the handle stays open until the waiter lets go of the listener:
// it is never closed while a worker may still be about to use it.
#include "server/listener_stop.h"

namespace lumivo {

const int kWaitersKept = 4;

void StopListening(TcpSocket& listener) {
  TcpSocket::Shutdown(listener.Handle());
}

}  // namespace lumivo
