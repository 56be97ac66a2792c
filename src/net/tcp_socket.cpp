// TcpSocket and WinsockInit over the system calls of socket_sys.h.
#include "net/tcp_socket.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstddef>
#include <utility>

#include "net/socket_sys.h"

namespace lumivo {
namespace {

constexpr int kConnectTimeLimit = kDefaultTimeLimit;  // seconds a pending connect may take

bool IsLive(SocketHandle handle) { return handle != kNoSocket && handle != kFailedSocket; }

// The system reads addresses up to the first NUL, so text holding one would name
// some other address than the caller's.
bool HasNul(const Text& text) { return text.find('\0') != Text::npos; }

// Dotted text as it stands, else the first IPv4 address of the host name.
bool ResolveAddress(const Text& text, std::uint32_t& address) {
  if (HasNul(text)) return false;
  return sys::ParseDotted(text, address) || sys::ResolveName(text, address);
}

// True while the object still holds handle. After a wait, another thread may have
// closed it, and the value may already name a newer socket: it must not be used then.
bool StillHeld(const std::atomic<SocketHandle>& field, SocketHandle handle) {
  if (field.load() == handle) return true;
  sys::SetLastSocketError(sys::kClosedHandleError);
  return false;
}

// StillHeld for a thread that has just used handle without waiting: the check writes
// the field (the same value back), so a Close by another thread that comes later is
// ordered after that use, and the handle is not closed under a call still using it.
bool StillHeldAfterUse(std::atomic<SocketHandle>& field, SocketHandle handle) {
  SocketHandle expected = handle;
  if (field.compare_exchange_strong(expected, handle)) return true;
  sys::SetLastSocketError(sys::kClosedHandleError);
  return false;
}

// Sets the outputs from an endpoint query: the address and port, or "" and 0.
bool ReportEndpoint(bool found, const sys::Endpoint& endpoint, Text& address, std::uint16_t& port) {
  if (!found) {
    address.clear();
    port = 0;
    return false;
  }
  address = sys::AddressText(endpoint.Address);
  port = endpoint.Port;
  return true;
}

}  // namespace

TcpSocket::~TcpSocket() {
  const SocketHandle handle = SocketHandle_.load();
  if (IsLive(handle)) sys::CloseSocket(handle);
}

bool TcpSocket::Create(bool datagram) {
  // A live handle left from before would otherwise stay open with no owner.
  Close();
  AcceptedHandle_ = kNoSocket;
  const SocketHandle handle = sys::OpenSocket(datagram);
  SocketHandle_.store(handle);
  return handle != kFailedSocket;
}

bool TcpSocket::Bind(std::uint16_t port, const std::optional<Text>& address) {
  sys::Endpoint local{0, port};  // address 0: every local address
  if (address && (HasNul(*address) || !sys::ParseDotted(*address, local.Address))) {
    sys::SetLastSocketError(kInvalidArgumentError);
    return false;
  }
  return sys::BindSocket(SocketHandle_.load(), local);
}

bool TcpSocket::Connect(const Text& address, std::uint16_t port) {
  sys::Endpoint remote{0, port};
  if (!ResolveAddress(address, remote.Address)) {
    sys::SetLastSocketError(kInvalidArgumentError);
    return false;
  }
  const SocketHandle handle = SocketHandle_.load();
  if (sys::ConnectSocket(handle, remote)) return true;
  // Only a socket made non-blocking elsewhere gets here with its connect under way.
  if (LastError() != sys::kConnectPendingError) return false;
  return sys::WaitConnected(handle, kConnectTimeLimit);
}

void TcpSocket::Close() {
  SocketHandle handle = SocketHandle_.load();
  if (!IsLive(handle)) return;
  // Of two threads closing at once, only the one that takes the handle closes it.
  if (SocketHandle_.compare_exchange_strong(handle, kNoSocket)) sys::CloseSocket(handle);
}

void TcpSocket::CloseUnshared() {
  SocketHandle handle = SocketHandle_.load();
  if (!IsLive(handle)) return;
  if (SocketHandle_.compare_exchange_strong(handle, kNoSocket)) sys::CloseUnsharedSocket(handle);
}

bool TcpSocket::Send(const Bytes& data, std::optional<int> timeLimit) {
  using Clock = std::chrono::steady_clock;
  const SocketHandle handle = SocketHandle_.load();
  const int limit = timeLimit.value_or(kDefaultTimeLimit);
  if (data.empty()) return sys::WaitFor(handle, sys::WaitKind::kWrite, limit) != sys::kWaitTimedOut;
  // Each call takes what fits without waiting. The limit counts from the last byte
  // that found room, so a peer that reads, however slowly, is never cut off.
  Clock::time_point lastProgress = Clock::now();
  std::size_t sent = 0;
  while (sent < data.size()) {
    const int piece = static_cast<int>(std::min<std::size_t>(data.size() - sent, INT_MAX));
    const int result = sys::SendNow(handle, data.data() + sent, piece);
    if (result == -1) return false;
    if (!StillHeldAfterUse(SocketHandle_, handle)) return false;
    if (result > 0) {
      sent += static_cast<std::size_t>(result);
      lastProgress = Clock::now();
      continue;
    }
    // No room: given up once none has come for the limit, else wait a moment for
    // some and try again. A failed wait goes on; the send after it reports what is wrong.
    const Clock::duration quiet = Clock::now() - lastProgress;
    if (quiet >= std::chrono::seconds(limit)) return false;
    const auto left = std::chrono::ceil<std::chrono::seconds>(std::chrono::seconds(limit) - quiet);
    sys::WaitFor(handle, sys::WaitKind::kWrite, static_cast<int>(std::min<std::chrono::seconds::rep>(left.count(), kRoomCheckSeconds)));
    if (!StillHeld(SocketHandle_, handle)) return false;
  }
  return true;
}

bool TcpSocket::Receive(Bytes& data, std::optional<int> timeLimit) {
  data.clear();
  return ReceiveAppend(data, static_cast<std::size_t>(kReceiveLimit), timeLimit);
}

bool TcpSocket::ReceiveAppend(Bytes& data, std::size_t most, std::optional<int> timeLimit) {
  const SocketHandle handle = SocketHandle_.load();
  const int limit = timeLimit.value_or(kDefaultTimeLimit);
  const int length = static_cast<int>(std::min<std::size_t>(most, static_cast<std::size_t>(INT_MAX)));
  const std::size_t kept = data.size();
  // Received straight into data's end, so a large receive costs no copy.
  data.resize(kept + static_cast<std::size_t>(length));
  char* const into = data.data() + kept;
  // Bytes that have arrived already are taken without a wait.
  int received = sys::ReceiveNow(handle, into, length);
  if (received == sys::kWouldWait) {
    if (!StillHeldAfterUse(SocketHandle_, handle) || sys::WaitFor(handle, sys::WaitKind::kRead, limit) == sys::kWaitTimedOut ||
        !StillHeld(SocketHandle_, handle)) {
      data.resize(kept);
      return false;
    }
    received = sys::ReceiveSome(handle, into, length);
  }
  // An error, or the peer ended the connection, leaves nothing.
  data.resize(kept + static_cast<std::size_t>(std::max(received, 0)));
  return received > 0;
}

SocketHandle TcpSocket::Release() {
  AcceptedHandle_ = kNoSocket;
  return SocketHandle_.exchange(kNoSocket);
}

bool TcpSocket::FinishSending() { return sys::ShutdownSending(SocketHandle_.load()); }

bool TcpSocket::Listen() { return sys::ListenSocket(SocketHandle_.load()); }

SocketHandle TcpSocket::Handle(std::optional<SocketHandle> newHandle) {
  // Taking the value already held must not close it: the object would go on
  // holding a closed value and close it again, perhaps as someone else's socket.
  if (newHandle && *newHandle != SocketHandle_.load()) {
    Close();
    AcceptedHandle_ = kNoSocket;
    SocketHandle_.store(*newHandle);
  }
  return SocketHandle_.load();
}

bool TcpSocket::Accept(TcpSocket& target) {
  sys::Endpoint peer;
  bool peerKnown = false;
  const SocketHandle accepted = sys::AcceptSocket(SocketHandle_.load(), &peer, &peerKnown);
  if (accepted == kFailedSocket) return false;
  target.Handle(accepted);
  if (peerKnown) {
    target.AcceptedHandle_ = accepted;
    target.AcceptedAddress_ = peer.Address;
    target.AcceptedPort_ = peer.Port;
  }
  return true;
}

int TcpSocket::SendTo(const Bytes& data, const Text& address, std::uint16_t port) {
  sys::Endpoint remote{0, port};
  if (!ResolveAddress(address, remote.Address)) {
    sys::SetLastSocketError(kInvalidArgumentError);
    return 0;
  }
  const int length = static_cast<int>(std::min<std::size_t>(data.size(), INT_MAX));
  return sys::SendDatagram(SocketHandle_.load(), data.data(), length, remote);
}

Bytes TcpSocket::ReceiveFrom(Text& address, std::uint16_t& port, std::optional<int> timeLimit) {
  const SocketHandle handle = SocketHandle_.load();
  const int limit = timeLimit.value_or(kDefaultTimeLimit);
  if (sys::WaitFor(handle, sys::WaitKind::kRead, limit) == sys::kWaitTimedOut) return Bytes();
  Bytes buffer(kReceiveLimit, '\0');
  sys::Endpoint sender;
  const int received = StillHeld(SocketHandle_, handle)
                           ? sys::ReceiveDatagram(handle, buffer.data(), kReceiveLimit, sender)
                           : -1;
  if (!ReportEndpoint(received >= 0, sender, address, port)) return Bytes();
  buffer.resize(static_cast<std::size_t>(received));
  return buffer;
}

bool TcpSocket::BoundAddress(Text& address, std::uint16_t& port) {
  sys::Endpoint local;
  const bool found = sys::LocalEndpoint(SocketHandle_.load(), local);
  return ReportEndpoint(found, local, address, port);
}

bool TcpSocket::PeerAddress(Text& address, std::uint16_t& port) {
  const SocketHandle handle = SocketHandle_.load();
  if (IsLive(handle) && handle == AcceptedHandle_) {
    return ReportEndpoint(true, {AcceptedAddress_, AcceptedPort_}, address, port);
  }
  sys::Endpoint peer;
  const bool found = sys::PeerEndpoint(handle, peer);
  return ReportEndpoint(found, peer, address, port);
}

bool TcpSocket::EnableBroadcast() { return sys::SetBroadcast(SocketHandle_.load()); }

int TcpSocket::LastError() { return sys::LastSocketError(); }

void TcpSocket::Shutdown(SocketHandle handle) {
  if (IsLive(handle)) sys::ShutdownSocket(handle);
}

bool TcpSocket::IsTransientAcceptError(int error) { return sys::IsTransientAcceptError(error); }

bool TcpSocket::IsClientGoneAcceptError(int error) { return sys::IsClientGoneAcceptError(error); }

WinsockInit::~WinsockInit() {
  if (Started_) sys::StopNetwork();
}

void WinsockInit::Start() {
  if (Started_) return;
  StartResult_ = sys::StartNetwork();
  Started_ = StartResult_ == 0;
}

}  // namespace lumivo
