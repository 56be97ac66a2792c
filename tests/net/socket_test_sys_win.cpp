#include <winsock2.h>

#include "socket_test_sys.h"

namespace lumivo::test {

bool SetNonBlocking(SocketHandle handle, bool nonBlocking) {
  u_long mode = nonBlocking ? 1 : 0;
  const SOCKET socket = static_cast<SOCKET>(static_cast<INT_PTR>(handle));
  return ioctlsocket(socket, FIONBIO, &mode) == 0;
}

bool SetBufferSizes(SocketHandle handle, int bytes) {
  const SOCKET socket = static_cast<SOCKET>(static_cast<INT_PTR>(handle));
  const char* value = reinterpret_cast<const char*>(&bytes);
  return setsockopt(socket, SOL_SOCKET, SO_SNDBUF, value, sizeof bytes) == 0 &&
         setsockopt(socket, SOL_SOCKET, SO_RCVBUF, value, sizeof bytes) == 0;
}

}  // namespace lumivo::test
