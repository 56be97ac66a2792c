// A long body on Linux: the header goes with MSG_MORE, so that it leaves in the
// same segment as the body's first bytes, and the body goes from the page cache
// to the connection with sendfile, never copied through the worker. Every call
// takes what fits and never waits; the send time limit counts from the last byte
// that found room, so a client that reads, however slowly, is never cut off.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <optional>

#include "net/socket_sys.h"
#include "server/send_body.h"

namespace lumivo {

namespace {

constexpr std::size_t kCopyPiece = 64 * 1024;  // read and send at a time where sendfile cannot serve

using Clock = std::chrono::steady_clock;

// After a call found no room: false once no byte has found room for the send time
// limit (the client stopped reading), else waits a moment for room to be tried again.
bool AwaitRoom(SocketHandle socket, Clock::time_point lastProgress) {
  if (Clock::now() - lastProgress >= std::chrono::seconds(kDefaultTimeLimit)) return false;
  // However it ends, the next call finds out.
  sys::WaitFor(socket, sys::WaitKind::kWrite, kRoomCheckSeconds);
  return true;
}

bool WouldWait() { return errno == EAGAIN || errno == EWOULDBLOCK; }

// Sends all of data, saying that more follows at once; false when the client went
// away or stopped reading. A new connection has room for a header: the wait is for
// one that has none.
bool SendHeldBack(SocketHandle socket, const Bytes& data) {
  std::size_t sent = 0;
  Clock::time_point lastProgress = Clock::now();
  while (sent < data.size()) {
    const ssize_t result = send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_MORE | MSG_DONTWAIT);
    if (result < 0 && errno == EINTR) continue;
    if (result < 0 && WouldWait()) {
      if (!AwaitRoom(socket, lastProgress)) return false;
      continue;
    }
    if (result < 1) return false;
    sent += static_cast<std::size_t>(result);
    lastProgress = Clock::now();
  }
  return true;
}

// Makes the connection non-blocking while it lives, so that sendfile takes what fits
// and returns instead of waiting, without a limit, for room for a whole piece.
class NonBlockingConnection {
 public:
  explicit NonBlockingConnection(SocketHandle socket) : Socket_(socket) {
    Flags_ = fcntl(Socket_, F_GETFL);
    // Not being able to: sendfile then waits for each piece's room as a blocking
    // call does, and only the waits between pieces are limited.
    if (Flags_ != -1 && !(Flags_ & O_NONBLOCK) && fcntl(Socket_, F_SETFL, Flags_ | O_NONBLOCK) == -1) Flags_ = -1;
  }
  ~NonBlockingConnection() {
    // The receives that may follow expect a blocking socket again.
    if (Flags_ != -1 && !(Flags_ & O_NONBLOCK)) fcntl(Socket_, F_SETFL, Flags_);
  }
  NonBlockingConnection(const NonBlockingConnection&) = delete;
  NonBlockingConnection& operator=(const NonBlockingConnection&) = delete;

 private:
  SocketHandle Socket_;
  int Flags_ = -1;
};

// Reads and sends the bytes from offset to end, for files sendfile does not take.
bool CopyRest(TcpSocket& connection, ReadOnlyFile& file, std::int64_t offset, std::int64_t end) {
  if (!file.Seek(offset)) return false;
  while (file.Position() < end) {
    const Bytes piece = file.Read(static_cast<std::size_t>(std::min<std::int64_t>(end - file.Position(), kCopyPiece)));
    if (piece.empty()) return true;
    if (!connection.Send(piece)) return false;
  }
  return true;
}

// Holds a connection's partial segments back while it lives (TCP_CORK) and lets the
// last one go when it ends: only full segments leave between the pieces of a long
// body, which made a 100 MiB download a third faster on loopback.
class CorkedConnection {
 public:
  explicit CorkedConnection(SocketHandle socket) : Socket_(socket) { Corked_ = SetCork(1); }
  ~CorkedConnection() {
    if (Corked_) SetCork(0);  // a failure leaves the tail to the close that follows
  }
  CorkedConnection(const CorkedConnection&) = delete;
  CorkedConnection& operator=(const CorkedConnection&) = delete;

 private:
  // Not being able to cork costs speed only.
  bool SetCork(int on) { return setsockopt(Socket_, IPPROTO_TCP, TCP_CORK, &on, sizeof on) == 0; }

  SocketHandle Socket_;
  bool Corked_ = false;
};

}  // namespace

bool SendLongBody(TcpSocket& connection, const Bytes& header, ReadOnlyFile& file, std::int64_t bodyEnd) {
  const SocketHandle socket = connection.Handle();
  const int descriptor = static_cast<int>(file.NativeHandle());
  off_t offset = static_cast<off_t>(file.Position());
  const off_t end = static_cast<off_t>(bodyEnd);
  std::optional<CorkedConnection> cork;
  if (end - offset > kBodyPiece) cork.emplace(socket);
  if (!SendHeldBack(socket, header)) return false;
  NonBlockingConnection nonBlocking(socket);
  bool anySent = false;
  Clock::time_point lastProgress = Clock::now();
  while (offset < end) {
    const std::size_t piece = static_cast<std::size_t>(std::min<off_t>(end - offset, kBodyPiece));
    const ssize_t result = sendfile(socket, descriptor, &offset, piece);
    if (result < 0 && errno == EINTR) continue;
    if (result < 0 && WouldWait()) {
      if (!AwaitRoom(socket, lastProgress)) return false;
      continue;
    }
    if (result < 0 && !anySent && (errno == EINVAL || errno == ENOSYS)) return CopyRest(connection, file, offset, end);
    if (result < 0) return false;
    if (result == 0) return true;  // the file has shrunk: the client gets fewer bytes than announced
    anySent = true;
    lastProgress = Clock::now();
  }
  return true;
}

}  // namespace lumivo
