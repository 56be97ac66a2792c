// TcpSocket: a thin object over one IPv4 socket handle (stream or datagram) with
// time-limited send and receive; WinsockInit: the process-wide network start-up.
// No operation throws or reports; each returns a plain result and sets the
// thread's last error.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/gbk_text.h"

namespace lumivo {

// A socket handle as a 32-bit value; 0 and -1 mean "no socket".
using SocketHandle = std::int32_t;
constexpr SocketHandle kNoSocket = 0;
constexpr SocketHandle kFailedSocket = -1;

constexpr int kDefaultTimeLimit = 15;   // seconds, when a time limit is omitted
constexpr int kReceiveLimit = 8191;     // bytes one Receive or ReceiveFrom takes at most
// Seconds a sender that found no room waits for the system to report some before it
// tries to send anyway: the system reports room only once much of its buffer is
// free, which a slow reader frees slowly although it takes bytes all along.
constexpr int kRoomCheckSeconds = 1;

// The system's "invalid argument" code (WSAEINVAL on Windows, EINVAL elsewhere),
// which the class sets itself for addresses it cannot use.
extern const int kInvalidArgumentError;

class TcpSocket {
 public:
  TcpSocket() = default;
  // Closes a live handle.
  virtual ~TcpSocket();
  // One handle has one owner: the object is not copied.
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Makes a new stream (or datagram) socket; a live handle held before is closed first.
  virtual bool Create(bool datagram = false);
  // Binds to port on the dotted IPv4 address, or on any address when omitted.
  // Text that is not dotted IPv4 (255.255.255.255 included) fails with kInvalidArgumentError.
  virtual bool Bind(std::uint16_t port, const std::optional<Text>& address = std::nullopt);
  // Connects to a dotted IPv4 address or a host name (first IPv4 address of the name).
  virtual bool Connect(const Text& address, std::uint16_t port);
  // Closes a live handle and leaves 0. A thread blocked on the handle fails at once.
  virtual void Close();
  // Close for a socket no other thread uses or waits on: a server ending a connection
  // of its own spares the wake-up Close makes first where the system needs one.
  void CloseUnshared();
  // Sends everything, waiting for room as long as it takes while the peer takes
  // bytes: fails once no byte has found room for the time limit (a peer that stopped
  // reading), never for a slow one. Empty data waits once for writability and sends nothing.
  virtual bool Send(const Bytes& data, std::optional<int> timeLimit = std::nullopt);
  // Waits up to the limit for readability, then one receive of at most kReceiveLimit bytes.
  virtual bool Receive(Bytes& data, std::optional<int> timeLimit = std::nullopt);
  // Receive for a reader that takes more per call (a request's body): appends at most
  // most bytes to data, which keeps what it held; false (data as it was) as Receive.
  bool ReceiveAppend(Bytes& data, std::size_t most, std::optional<int> timeLimit = std::nullopt);
  // Listens with the longest backlog the system allows, so that a crowd of clients
  // arriving at once waits in the queue instead of having its handshakes dropped.
  virtual bool Listen();
  // Ends the sending direction after what was sent; receiving goes on.
  virtual bool FinishSending();
  // Gives the handle up without closing it and leaves 0: the caller owns it now.
  SocketHandle Release();
  // Reads the handle, or (with a value) closes the held one and takes the new one.
  // Any value but 0 and -1 is taken as a handle this object now owns.
  virtual SocketHandle Handle(std::optional<SocketHandle> newHandle = std::nullopt);
  // Waits for a connection and hands it to target through target.Handle; on
  // failure target is untouched (see IsTransientAcceptError for the error).
  virtual bool Accept(TcpSocket& target);
  // One datagram to a dotted address or host name: bytes sent, -1, or 0 when the name does not resolve.
  virtual int SendTo(const Bytes& data, const Text& address, std::uint16_t port);
  // One datagram of at most kReceiveLimit bytes; empty on time-out (outputs untouched) or error ("" and 0).
  virtual Bytes ReceiveFrom(Text& address, std::uint16_t& port, std::optional<int> timeLimit = std::nullopt);
  // The local (bound) or remote (peer) dotted address and port; "" and 0 on failure.
  virtual bool BoundAddress(Text& address, std::uint16_t& port);
  virtual bool PeerAddress(Text& address, std::uint16_t& port);
  // Lets the socket send to broadcast addresses; there is no way back.
  virtual bool EnableBroadcast();
  // The calling thread's last socket error.
  virtual int LastError();

  // Makes blocked and later calls on a handle fail without closing it, so the
  // handle's owner still closes it exactly once.
  static void Shutdown(SocketHandle handle);
  // Whether an Accept failure with this error concerns one connection or passes
  // (no descriptors, a client that gave up, any error not known to mean more) rather
  // than the listening socket itself being unusable (closed, not a socket, not listening).
  static bool IsTransientAcceptError(int error);
  // Whether an Accept failed only because the client being taken had gone already:
  // the next one may be taken at once.
  static bool IsClientGoneAcceptError(int error);

 private:
  // Atomic so that another thread may Close the object (the listener, while a
  // worker waits in Accept) and a waiter notices it before using the handle again.
  std::atomic<SocketHandle> SocketHandle_{kNoSocket};
  // The peer that came with the handle Accept made, so that PeerAddress need not ask
  // the system again while the object holds that handle. Only the owner's thread
  // accepts into the object or asks for its peer.
  SocketHandle AcceptedHandle_ = kNoSocket;
  std::uint32_t AcceptedAddress_ = 0;
  std::uint16_t AcceptedPort_ = 0;
};

class WinsockInit {
 public:
  WinsockInit() = default;
  // Cleans the network up when Start ran and succeeded.
  virtual ~WinsockInit();
  WinsockInit(const WinsockInit&) = delete;
  WinsockInit& operator=(const WinsockInit&) = delete;

  // Starts the network for the process (Windows Sockets 2.2; on Linux: standard
  // descriptors 0-2 kept open, SIGPIPE ignored) and stores the outcome: 0 or the
  // system's error code. Runs before any socket is made; a second call does nothing
  // once a start succeeded.
  virtual void Start();
  int StartResult() const { return StartResult_; }

 private:
  int StartResult_ = 0;
  // Only a start that ran and succeeded is balanced by a cleanup; an object that
  // never started must not take down another's start.
  bool Started_ = false;
};

}  // namespace lumivo
