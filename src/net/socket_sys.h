// The system calls under TcpSocket and WinsockInit, one implementation per system:
// POSIX sockets on Linux (socket_sys_posix.cpp), Windows Sockets 2.2 on Windows
// (socket_sys_win.cpp). Every call fails at once on a dead handle (0 or -1) and
// leaves its error as the calling thread's last socket error.
#pragma once

#include <cstdint>

#include "net/tcp_socket.h"

namespace lumivo::sys {

// An IPv4 address and port, both in host byte order.
struct Endpoint {
  std::uint32_t Address = 0;
  std::uint16_t Port = 0;
};

enum class WaitKind { kRead, kWrite };

// What a wait ended with.
constexpr int kWaitFailed = -1;
constexpr int kWaitTimedOut = 0;
constexpr int kWaitReady = 1;

// The error connect reports on a non-blocking socket while the connection is under way.
extern const int kConnectPendingError;
// The error set when a call finds that its handle was closed while it waited.
extern const int kClosedHandleError;

// Does the process-wide network start-up; 0 on success, else the system's error code.
int StartNetwork();
// Balances one successful StartNetwork.
void StopNetwork();

// A new IPv4 stream or datagram socket, or kFailedSocket.
SocketHandle OpenSocket(bool datagram);
// Closes the handle so that a thread blocked on it fails at once.
void CloseSocket(SocketHandle handle);
// Ends both directions without closing, waking calls blocked on the handle.
void ShutdownSocket(SocketHandle handle);
// Closes a handle no other thread uses or waits on, so that nothing needs waking.
void CloseUnsharedSocket(SocketHandle handle);
// Ends the sending direction: the peer reads the end of the stream after the data sent.
bool ShutdownSending(SocketHandle handle);

// Waits up to seconds (negative counts as 0) for the handle to become readable or
// writable: kWaitReady, kWaitTimedOut or kWaitFailed.
int WaitFor(SocketHandle handle, WaitKind kind, int seconds);
// Waits up to seconds for a pending connect; true when the handle is connected.
bool WaitConnected(SocketHandle handle, int seconds);

bool BindSocket(SocketHandle handle, const Endpoint& local);
// True when connected; false with the error set (kConnectPendingError included).
bool ConnectSocket(SocketHandle handle, const Endpoint& remote);
// Listens with the system's largest backlog (SOMAXCONN).
bool ListenSocket(SocketHandle handle);
// The accepted connection's handle, or kFailedSocket; *peerKnown says whether *peer
// holds the connection's IPv4 peer as the system handed it over with the connection.
SocketHandle AcceptSocket(SocketHandle handle, Endpoint* peer, bool* peerKnown);

// What SendNow and ReceiveNow give when the call would have to wait.
constexpr int kWouldWait = -2;
// One send or receive that never waits: the count, 0 at an orderly end (receive),
// -1 on an error, or kWouldWait when it would have to wait; ReceiveNow always
// answers kWouldWait on systems that cannot be asked not to wait for one call.
int SendNow(SocketHandle handle, const char* data, int length);
int ReceiveNow(SocketHandle handle, char* buffer, int length);
// The most handles WaitReadable watches at once.
constexpr int kMostWaitedAtOnce = 256;
// Waits up to milliseconds for any of count handles (at most kMostWaitedAtOnce) to
// become readable, an orderly end or an error included; sets ready[i] for each that
// is: the count ready, 0 on time-out, or kWaitFailed.
int WaitReadable(const SocketHandle* handles, int count, int milliseconds, bool* ready);
// One receive of at most length bytes: the count, 0 at an orderly end, or -1.
int ReceiveSome(SocketHandle handle, char* buffer, int length);
// One datagram to remote: the count sent or -1.
int SendDatagram(SocketHandle handle, const char* data, int length, const Endpoint& remote);
// One datagram of at most length bytes with its sender: the count or -1.
int ReceiveDatagram(SocketHandle handle, char* buffer, int length, Endpoint& sender);

bool LocalEndpoint(SocketHandle handle, Endpoint& local);
bool PeerEndpoint(SocketHandle handle, Endpoint& peer);
bool SetBroadcast(SocketHandle handle);

int LastSocketError();
void SetLastSocketError(int error);
// Whether an accept that failed with error may succeed when tried again.
bool IsTransientAcceptError(int error);
// Whether an accept failed only because the client it was taking had already gone.
bool IsClientGoneAcceptError(int error);

// Reads dotted IPv4 text (the forms inet_addr takes); false for anything else,
// the text 255.255.255.255 included.
bool ParseDotted(const Text& text, std::uint32_t& address);
// The first IPv4 address of a host name (dotted text resolves to itself); false when none.
bool ResolveName(const Text& name, std::uint32_t& address);
// The dotted text of an address.
Text AddressText(std::uint32_t address);

}  // namespace lumivo::sys
