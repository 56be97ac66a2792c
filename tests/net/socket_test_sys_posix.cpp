#include <fcntl.h>
#include <sys/socket.h>

#include "socket_test_sys.h"

namespace lumivo::test {

bool SetNonBlocking(SocketHandle handle, bool nonBlocking) {
  const int flags = fcntl(handle, F_GETFL);
  if (flags == -1) return false;
  const int wanted = nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
  return fcntl(handle, F_SETFL, wanted) != -1;
}

bool SetBufferSizes(SocketHandle handle, int bytes) {
  return setsockopt(handle, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0 &&
         setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

}  // namespace lumivo::test
