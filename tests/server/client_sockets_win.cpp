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

}  // namespace lumivo
