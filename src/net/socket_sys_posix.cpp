// Socket calls over POSIX sockets. A handle is a descriptor; 0 and negative values
// are never sockets here (start-up keeps descriptors 0-2 open), so every call turns
// them away with EBADF as Windows does with its invalid handles.
#include "net/socket_sys.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <vector>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivo {

const int kInvalidArgumentError = EINVAL;

namespace sys {

const int kConnectPendingError = EINPROGRESS;
const int kClosedHandleError = EBADF;

namespace {

constexpr int kStandardDescriptors = 3;  // 0, 1 and 2
constexpr int kDeferAcceptSeconds = 1;  // how long a silent client waits to be handed over

// True (with errno EBADF) for values that cannot be one of our sockets.
bool Dead(SocketHandle handle) {
  if (handle > 0) return false;
  errno = EBADF;
  return true;
}

sockaddr_in ToSockaddr(const Endpoint& endpoint) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(endpoint.Port);
  address.sin_addr.s_addr = htonl(endpoint.Address);
  return address;
}

Endpoint FromSockaddr(const sockaddr_in& address) {
  return Endpoint{ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

// Opens /dev/null on every one of descriptors 0-2 that is closed, so that no
// socket is ever given 0 and nothing we open is mistaken for standard output.
int OpenStandardDescriptors() {
  for (int fd = 0; fd < kStandardDescriptors; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    if (errno != EBADF) return errno;
    // The lowest free descriptor is fd itself, as every lower one is open.
    const int opened = open("/dev/null", O_RDWR);
    if (opened == -1) return errno;
    if (opened != fd) {
      close(opened);
      return EBADF;
    }
  }
  return 0;
}

}  // namespace

int StartNetwork() {
  if (const int error = OpenStandardDescriptors(); error != 0) return error;
  // A peer that goes away must fail a send, not end the process.
  if (signal(SIGPIPE, SIG_IGN) == SIG_ERR) return errno;
  return 0;
}

void StopNetwork() {}

SocketHandle OpenSocket(bool datagram) {
  // Close-on-exec: a browser started from the window must not inherit the sockets.
  const int type = (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC;
  return socket(AF_INET, type, 0);
}

void CloseSocket(SocketHandle handle) {
  if (Dead(handle)) return;
  // close alone would leave a thread blocked in accept, recv or poll asleep;
  // shutdown wakes it. ENOTCONN from an unconnected socket is expected.
  shutdown(handle, SHUT_RDWR);
  close(handle);  // not retried on EINTR: Linux has released the descriptor either way
}

void CloseUnsharedSocket(SocketHandle handle) {
  if (Dead(handle)) return;
  close(handle);  // not retried on EINTR: Linux has released the descriptor either way
}

void ShutdownSocket(SocketHandle handle) {
  if (Dead(handle)) return;
  shutdown(handle, SHUT_RDWR);
}

bool ShutdownSending(SocketHandle handle) {
  if (Dead(handle)) return false;
  return shutdown(handle, SHUT_WR) == 0;
}

int WaitFor(SocketHandle handle, WaitKind kind, int seconds) {
  if (Dead(handle)) return kWaitFailed;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(seconds < 0 ? 0 : seconds);
  pollfd entry{handle, static_cast<short>(kind == WaitKind::kRead ? POLLIN : POLLOUT), 0};
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const int timeout = left.count() <= 0 ? 0 : left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
    const int result = poll(&entry, 1, timeout);
    if (result > 0) return kWaitReady;  // error and hang-up count too: the next call reports them
    if (result == 0) {
      if (timeout == INT_MAX) continue;  // a limit longer than one poll can wait
      return kWaitTimedOut;
    }
    // A signal must not turn a bounded wait into an unbounded receive.
    if (errno != EINTR) return kWaitFailed;
  }
}

bool WaitConnected(SocketHandle handle, int seconds) {
  if (WaitFor(handle, WaitKind::kWrite, seconds) != kWaitReady) return false;
  // poll reports a refused connection as writable too; only SO_ERROR tells them apart.
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) == -1) return false;
  if (error != 0) {
    errno = error;
    return false;
  }
  return true;
}

bool BindSocket(SocketHandle handle, const Endpoint& local) {
  if (Dead(handle)) return false;
  // Connections the server closed linger in TIME_WAIT on its port; without this a
  // Stop and Start on the same port fails for a minute (Windows binds regardless).
  // A port with a live listener still refuses a second one.
  int type = 0;
  socklen_t typeLength = sizeof type;
  const int reuse = 1;
  if (getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM &&
      setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == -1) {
    return false;
  }
  const sockaddr_in address = ToSockaddr(local);
  return bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != -1;
}

bool ConnectSocket(SocketHandle handle, const Endpoint& remote) {
  if (Dead(handle)) return false;
  const sockaddr_in address = ToSockaddr(remote);
  return connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != -1;
}

bool ListenSocket(SocketHandle handle) {
  if (Dead(handle)) return false;
  if (listen(handle, SOMAXCONN) == -1) return false;
  // Hand over a connection once its first bytes are in, so the worker that takes it
  // reads at once instead of sleeping until the request comes; a silent client is
  // handed over after a second. Without it the listener works as well, only slower.
  int seconds = kDeferAcceptSeconds;
  setsockopt(handle, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds);
  return true;
}

SocketHandle AcceptSocket(SocketHandle handle, Endpoint* peer, bool* peerKnown) {
  *peerKnown = false;
  if (Dead(handle)) return kFailedSocket;
  sockaddr_in address{};
  socklen_t size = sizeof address;
  const int accepted = accept4(handle, reinterpret_cast<sockaddr*>(&address), &size, SOCK_CLOEXEC);
  if (accepted != kFailedSocket && size == sizeof address && address.sin_family == AF_INET) {
    *peer = FromSockaddr(address);
    *peerKnown = true;
  }
  return accepted;
}

// The count, or kWouldWait for EAGAIN, or -1.
int NowResult(ssize_t result) {
  if (result >= 0) return static_cast<int>(result);
  return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldWait : -1;
}

int SendNow(SocketHandle handle, const char* data, int length) {
  if (Dead(handle)) return -1;
  for (;;) {
    const ssize_t sent = send(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0 || errno != EINTR) return NowResult(sent);
  }
}

int ReceiveNow(SocketHandle handle, char* buffer, int length) {
  if (Dead(handle)) return -1;
  for (;;) {
    const ssize_t received = recv(handle, buffer, static_cast<size_t>(length), MSG_DONTWAIT);
    if (received >= 0 || errno != EINTR) return NowResult(received);
  }
}

int WaitReadable(const SocketHandle* handles, int count, int milliseconds, bool* ready) {
  if (count > kMostWaitedAtOnce) count = kMostWaitedAtOnce;
  std::vector<pollfd> entries(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    entries[static_cast<std::size_t>(i)] = pollfd{handles[i] > 0 ? handles[i] : -1, POLLIN, 0};
    ready[i] = false;
  }
  int result;
  do {
    result = poll(entries.data(), static_cast<nfds_t>(count), milliseconds < 0 ? 0 : milliseconds);
  } while (result == -1 && errno == EINTR);  // a signal: wait again
  if (result < 0) return kWaitFailed;
  for (int i = 0; i < count; ++i) ready[i] = entries[static_cast<std::size_t>(i)].revents != 0;
  return result;
}

int ReceiveSome(SocketHandle handle, char* buffer, int length) {
  if (Dead(handle)) return -1;
  for (;;) {
    const ssize_t received = recv(handle, buffer, static_cast<size_t>(length), 0);
    if (received >= 0 || errno != EINTR) return static_cast<int>(received);
  }
}

int SendDatagram(SocketHandle handle, const char* data, int length, const Endpoint& remote) {
  if (Dead(handle)) return -1;
  const sockaddr_in address = ToSockaddr(remote);
  return static_cast<int>(sendto(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                                 reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

int ReceiveDatagram(SocketHandle handle, char* buffer, int length, Endpoint& sender) {
  if (Dead(handle)) return -1;
  sockaddr_in address{};
  socklen_t size = sizeof address;
  const ssize_t received = recvfrom(handle, buffer, static_cast<size_t>(length), 0,
                                    reinterpret_cast<sockaddr*>(&address), &size);
  if (received >= 0) sender = FromSockaddr(address);
  return static_cast<int>(received);
}

bool LocalEndpoint(SocketHandle handle, Endpoint& local) {
  if (Dead(handle)) return false;
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (getsockname(handle, reinterpret_cast<sockaddr*>(&address), &size) != 0) return false;
  local = FromSockaddr(address);
  return true;
}

bool PeerEndpoint(SocketHandle handle, Endpoint& peer) {
  if (Dead(handle)) return false;
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (getpeername(handle, reinterpret_cast<sockaddr*>(&address), &size) != 0) return false;
  peer = FromSockaddr(address);
  return true;
}

bool SetBroadcast(SocketHandle handle) {
  if (Dead(handle)) return false;
  const int on = 1;
  return setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != -1;
}

int LastSocketError() { return errno; }

void SetLastSocketError(int error) { errno = error; }

bool IsTransientAcceptError(int error) {
  switch (error) {
    // Only these say that the listening socket itself cannot accept: closed or shut
    // down by Stop (EINVAL, EBADF), or not a listening socket at all.
    case EBADF:
    case ENOTSOCK:
    case EINVAL:
    case EOPNOTSUPP:
    case EFAULT:
      return false;
    default:
      // Out of descriptors or memory for now, a client that gave up before it was
      // taken (ECONNABORTED, EPROTO and the network errors accept passes on), a
      // signal, a firewall rule, or anything else: it concerns one connection or
      // passes, and accepting goes on after a pause.
      return true;
  }
}

bool IsClientGoneAcceptError(int error) {
  return error == ECONNABORTED || error == EPROTO || error == ECONNRESET;
}

}  // namespace sys
}  // namespace lumivo
