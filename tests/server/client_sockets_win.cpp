#include <winsock2.h>

#include "server/client_sockets.h"

namespace lumivo {

bool ResetOnClose(SocketHandle handle) {
  linger option{};
  option.l_onoff = 1;
  option.l_linger = 0;
  return setsockopt(static_cast<SOCKET>(handle), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&option),
                    sizeof option) == 0;
}

bool SetReceiveBuffer(SocketHandle handle, int bytes) {
  return setsockopt(static_cast<SOCKET>(handle), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                    sizeof bytes) == 0;
}

int UnreadBytes(SocketHandle handle) {
  u_long bytes = 0;
  return ioctlsocket(static_cast<SOCKET>(handle), FIONREAD, &bytes) == 0 ? static_cast<int>(bytes) : -1;
}

}  // namespace lumivo
