// Socket calls over Windows Sockets 2.2. A handle is a SOCKET narrowed to 32 bits
// (socket handles are small kernel handle values); invalid handles are handed to
// the system as they are, which fails them at once.

// A wait set as large as WaitReadable watches at once; it must come before the
// system headers, which size every wait set by it.
#define FD_SETSIZE 256

#include "net/socket_sys.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace lumivo {

static_assert(FD_SETSIZE >= sys::kMostWaitedAtOnce, "a wait set holds every handle WaitReadable watches");

const int kInvalidArgumentError = WSAEINVAL;

namespace sys {

const int kConnectPendingError = WSAEWOULDBLOCK;
const int kClosedHandleError = WSAENOTSOCK;

namespace {

constexpr WORD kWinsockVersion = MAKEWORD(2, 2);
// A wait looks at most this long between checks for a shutdown from another thread.
constexpr std::chrono::milliseconds kWaitSlice{200};
constexpr long kMicrosecondsPerMillisecond = 1000;

// Handles that ShutdownSocket ended and that are not closed yet. Windows does not
// make a shut-down socket readable, so a wait on one would run to its limit; a
// wait on a handle listed here ends at once and the call after it fails.
class ShutHandles {
 public:
  void Add(SOCKET socket) {
    std::lock_guard<std::mutex> hold(Lock_);
    Handles_.insert(socket);
  }
  // Called before the handle is closed, as its value may then name a new socket.
  void Remove(SOCKET socket) {
    std::lock_guard<std::mutex> hold(Lock_);
    Handles_.erase(socket);
  }
  bool Has(SOCKET socket) {
    std::lock_guard<std::mutex> hold(Lock_);
    return Handles_.count(socket) != 0;
  }

 private:
  std::mutex Lock_;
  std::unordered_set<SOCKET> Handles_;
};

ShutHandles& Shut() {
  static ShutHandles handles;
  return handles;
}

// Sign-extends, so that -1 becomes INVALID_SOCKET.
SOCKET ToSocket(SocketHandle handle) { return static_cast<SOCKET>(static_cast<INT_PTR>(handle)); }

SocketHandle FromSocket(SOCKET socket) { return static_cast<SocketHandle>(socket); }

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

// A select wait set holding just the handle.
fd_set SetOf(SOCKET socket) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(socket, &set);
  return set;
}

timeval Seconds(int seconds) {
  timeval limit{};
  limit.tv_sec = seconds < 0 ? 0 : seconds;
  return limit;
}

}  // namespace

int StartNetwork() {
  WSADATA data;  // filled in for the call only
  return WSAStartup(kWinsockVersion, &data);
}

void StopNetwork() {
  // A failure here leaves nothing to undo: the process is ending.
  WSACleanup();
}

SocketHandle OpenSocket(bool datagram) {
  return FromSocket(socket(AF_INET, datagram ? SOCK_DGRAM : SOCK_STREAM, 0));
}

void CloseSocket(SocketHandle handle) {
  const SOCKET socket = ToSocket(handle);
  Shut().Remove(socket);
  // Closing wakes every call blocked on the handle; there is nothing to do on failure.
  closesocket(socket);
}

void CloseUnsharedSocket(SocketHandle handle) { CloseSocket(handle); }

void ShutdownSocket(SocketHandle handle) {
  const SOCKET socket = ToSocket(handle);
  Shut().Add(socket);
  shutdown(socket, SD_BOTH);
  // shutdown does not wake a blocking accept, recv or select; cancelling the
  // handle's pending I/O does. ERROR_NOT_FOUND just means nothing was pending.
  CancelIoEx(reinterpret_cast<HANDLE>(socket), nullptr);
}

bool ShutdownSending(SocketHandle handle) {
  return shutdown(ToSocket(handle), SD_SEND) == 0;
}

int WaitFor(SocketHandle handle, WaitKind kind, int seconds) {
  using Clock = std::chrono::steady_clock;
  const SOCKET socket = ToSocket(handle);
  const auto deadline = Clock::now() + std::chrono::seconds(seconds < 0 ? 0 : seconds);
  for (;;) {
    if (Shut().Has(socket)) return kWaitReady;  // the call that follows reports the shutdown
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const auto slice = std::clamp(left, std::chrono::milliseconds(0), kWaitSlice);
    fd_set set = SetOf(socket);
    timeval limit{};
    limit.tv_usec = static_cast<long>(slice.count()) * kMicrosecondsPerMillisecond;
    const int result = kind == WaitKind::kRead ? select(0, &set, nullptr, nullptr, &limit)
                                               : select(0, nullptr, &set, nullptr, &limit);
    if (result == SOCKET_ERROR) return Shut().Has(socket) ? kWaitReady : kWaitFailed;
    if (result > 0) return kWaitReady;
    if (Clock::now() >= deadline) return kWaitTimedOut;
  }
}

bool WaitConnected(SocketHandle handle, int seconds) {
  const SOCKET socket = ToSocket(handle);
  fd_set writable = SetOf(socket);
  // A refused connection shows only in the exception set; watching it too ends
  // the wait at once instead of at the limit.
  fd_set failed = SetOf(socket);
  timeval limit = Seconds(seconds);
  if (select(0, nullptr, &writable, &failed, &limit) == SOCKET_ERROR) return false;
  if (FD_ISSET(socket, &writable)) return true;
  int error = 0;
  int length = sizeof error;
  if (FD_ISSET(socket, &failed) &&
      getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 &&
      error != 0) {
    WSASetLastError(error);
  }
  return false;
}

bool BindSocket(SocketHandle handle, const Endpoint& local) {
  const sockaddr_in address = ToSockaddr(local);
  return bind(ToSocket(handle), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
         SOCKET_ERROR;
}

bool ConnectSocket(SocketHandle handle, const Endpoint& remote) {
  const sockaddr_in address = ToSockaddr(remote);
  return connect(ToSocket(handle), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
         SOCKET_ERROR;
}

bool ListenSocket(SocketHandle handle) {
  return listen(ToSocket(handle), SOMAXCONN) != SOCKET_ERROR;
}

SocketHandle AcceptSocket(SocketHandle handle, Endpoint* peer, bool* peerKnown) {
  *peerKnown = false;
  sockaddr_in address{};
  int size = sizeof address;
  const SocketHandle accepted = FromSocket(accept(ToSocket(handle), reinterpret_cast<sockaddr*>(&address), &size));
  if (accepted != kFailedSocket && size == sizeof address && address.sin_family == AF_INET) {
    *peer = FromSockaddr(address);
    *peerKnown = true;
  }
  return accepted;
}

// One send that never waits: the socket is made non-blocking for the call, since a
// blocking send of more than fits would wait for the peer without a limit. Windows
// cannot tell whether a socket was non-blocking before: it is left blocking.
int SendNow(SocketHandle handle, const char* data, int length) {
  const SOCKET socket = ToSocket(handle);
  u_long on = 1;
  if (ioctlsocket(socket, FIONBIO, &on) == SOCKET_ERROR) return -1;
  const int sent = send(socket, data, length, 0);
  const int error = WSAGetLastError();
  u_long off = 0;
  // A socket left non-blocking would fail the blocking receives that follow; the
  // send's own result stands either way.
  ioctlsocket(socket, FIONBIO, &off);
  if (sent != SOCKET_ERROR) return sent;
  WSASetLastError(error);
  return error == WSAEWOULDBLOCK ? kWouldWait : -1;
}

// A blocking Windows socket has no flag for one receive that must not wait.
int ReceiveNow(SocketHandle, char*, int) { return kWouldWait; }

int WaitReadable(const SocketHandle* handles, int count, int milliseconds, bool* ready) {
  if (count > kMostWaitedAtOnce) count = kMostWaitedAtOnce;
  fd_set set;
  FD_ZERO(&set);
  for (int i = 0; i < count; ++i) {
    ready[i] = false;
    FD_SET(ToSocket(handles[i]), &set);
  }
  if (count == 0) {
    Sleep(static_cast<DWORD>(milliseconds < 0 ? 0 : milliseconds));
    return 0;
  }
  timeval limit{};
  limit.tv_sec = milliseconds < 0 ? 0 : milliseconds / 1000;
  limit.tv_usec = (milliseconds < 0 ? 0 : milliseconds % 1000) * kMicrosecondsPerMillisecond;
  const int result = select(0, &set, nullptr, nullptr, &limit);
  if (result == SOCKET_ERROR) return kWaitFailed;
  for (int i = 0; i < count; ++i) ready[i] = FD_ISSET(ToSocket(handles[i]), &set) != 0;
  return result;
}

int ReceiveSome(SocketHandle handle, char* buffer, int length) {
  return recv(ToSocket(handle), buffer, length, 0);
}

int SendDatagram(SocketHandle handle, const char* data, int length, const Endpoint& remote) {
  const sockaddr_in address = ToSockaddr(remote);
  return sendto(ToSocket(handle), data, length, 0, reinterpret_cast<const sockaddr*>(&address),
                sizeof address);
}

int ReceiveDatagram(SocketHandle handle, char* buffer, int length, Endpoint& sender) {
  sockaddr_in address{};
  int size = sizeof address;
  const int received =
      recvfrom(ToSocket(handle), buffer, length, 0, reinterpret_cast<sockaddr*>(&address), &size);
  if (received != SOCKET_ERROR) sender = FromSockaddr(address);
  return received;
}

bool LocalEndpoint(SocketHandle handle, Endpoint& local) {
  sockaddr_in address{};
  int size = sizeof address;
  if (getsockname(ToSocket(handle), reinterpret_cast<sockaddr*>(&address), &size) != 0) return false;
  local = FromSockaddr(address);
  return true;
}

bool PeerEndpoint(SocketHandle handle, Endpoint& peer) {
  sockaddr_in address{};
  int size = sizeof address;
  if (getpeername(ToSocket(handle), reinterpret_cast<sockaddr*>(&address), &size) != 0) return false;
  peer = FromSockaddr(address);
  return true;
}

bool SetBroadcast(SocketHandle handle) {
  const int on = 1;
  return setsockopt(ToSocket(handle), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on),
                    sizeof on) != SOCKET_ERROR;
}

int LastSocketError() { return WSAGetLastError(); }

void SetLastSocketError(int error) { WSASetLastError(error); }

bool IsTransientAcceptError(int error) {
  switch (error) {
    // Only these say that the listening socket itself cannot accept: closed by Stop
    // (a blocked accept is cancelled, WSAEINTR or, under Wine, WSA_OPERATION_ABORTED;
    // or it finds no socket), not listening, or not a socket at all.
    case WSAENOTSOCK:
    case WSAEINTR:
    case WSA_OPERATION_ABORTED:
    case WSAEINVAL:
    case WSAEOPNOTSUPP:
    case WSAEFAULT:
    case WSANOTINITIALISED:
    case WSA_INVALID_HANDLE:
      return false;
    default:
      // Out of handles or buffers for now, a client that reset or gave up before it
      // was taken (Wine passes on what its host reports), or anything else: it
      // concerns one connection or passes, and accepting goes on after a pause.
      return true;
  }
}

bool IsClientGoneAcceptError(int error) {
  // Under Wine a client that reset before it was taken fails the accept with WSAENOTCONN.
  return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAENOTCONN;
}

}  // namespace sys
}  // namespace lumivo
