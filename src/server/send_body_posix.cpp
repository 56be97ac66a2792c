// A long body on Linux: the header goes with MSG_MORE, so that it leaves in the
// same segment as the body's first bytes, and the body goes from the page cache
// to the connection with sendfile, never copied through the worker.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "net/socket_sys.h"
#include "server/send_body.h"

namespace lumivo {

namespace {

constexpr std::size_t kCopyPiece = 64 * 1024;  // read and send at a time where sendfile cannot serve

bool WaitWritable(SocketHandle socket) {
  return sys::WaitFor(socket, sys::WaitKind::kWrite, kDefaultTimeLimit) != sys::kWaitTimedOut;
}

// Sends all of data, saying that more follows at once; false when the client went
// away. A new connection has room for a header: the wait is for one that has none.
bool SendHeldBack(SocketHandle socket, const Bytes& data) {
  std::size_t sent = 0;
  int flags = MSG_NOSIGNAL | MSG_MORE | MSG_DONTWAIT;
  while (sent < data.size()) {
    const ssize_t result = send(socket, data.data() + sent, data.size() - sent, flags);
    if (result < 0 && errno == EINTR) continue;
    if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && (flags & MSG_DONTWAIT)) {
      if (!WaitWritable(socket)) return false;
      flags &= ~MSG_DONTWAIT;
      continue;
    }
    if (result < 1) return false;
    sent += static_cast<std::size_t>(result);
  }
  return true;
}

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
  bool anySent = false;
  while (offset < end) {
    // The first piece goes where the header went; later ones wait for room first.
    if (anySent && !WaitWritable(socket)) return false;
    const std::size_t piece = static_cast<std::size_t>(std::min<off_t>(end - offset, kBodyPiece));
    const ssize_t result = sendfile(socket, descriptor, &offset, piece);
    if (result < 0 && errno == EINTR) continue;
    if (result < 0 && !anySent && (errno == EINVAL || errno == ENOSYS)) return CopyRest(connection, file, offset, end);
    if (result < 0) return false;
    if (result == 0) return true;  // the file has shrunk: the client gets fewer bytes than announced
    anySent = true;
  }
  return true;
}

}  // namespace lumivo
