// A long body on Windows: the header travels with the body's first piece, and the
// rest follows in pieces of kCopyPiece bytes, each read and then sent.
#include <algorithm>

#include "server/send_body.h"

namespace lumivo {

namespace {

constexpr std::size_t kCopyPiece = 64 * 1024;

}  // namespace

bool SendLongBody(TcpSocket& connection, const Bytes& header, ReadOnlyFile& file, std::int64_t end) {
  // The next piece: kCopyPiece bytes, or what is left before end.
  auto nextPiece = [&] {
    return file.Read(static_cast<std::size_t>(std::min<std::int64_t>(end - file.Position(), kCopyPiece)));
  };
  Bytes piece = header;
  piece += nextPiece();
  for (;;) {
    if (!connection.Send(piece)) return false;
    if (file.Position() >= end) return true;
    piece = nextPiece();
    if (piece.empty()) return true;  // the file has shrunk: the client gets fewer bytes than announced
  }
}

}  // namespace lumivo
