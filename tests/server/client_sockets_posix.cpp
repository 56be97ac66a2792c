#include <sys/socket.h>

#include "server/client_sockets.h"

namespace lumivo {

bool ResetOnClose(SocketHandle handle) {
  linger option{};
  option.l_onoff = 1;
  option.l_linger = 0;
  return setsockopt(handle, SOL_SOCKET, SO_LINGER, &option, sizeof option) == 0;
}

bool SetReceiveBuffer(SocketHandle handle, int bytes) {
  return setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

}  // namespace lumivo
