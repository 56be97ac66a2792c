#include <sys/ioctl.h>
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

int UnreadBytes(SocketHandle handle) {
  int bytes = 0;
  return ioctl(handle, FIONREAD, &bytes) == 0 ? bytes : -1;
}

}  // namespace lumivo
