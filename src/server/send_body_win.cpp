// A long body on Windows: the header travels with the body's first piece, and the
// rest follows in pieces of kCopyPiece bytes, each read and then sent.
#include <algorithm>

#include "server/send_body.h"

namespace lumivo {

namespace {

constexpr std::size_t kCopyPiece = 64 * 1024;

}  // namespace

bool SendLongBody(TcpSocket& connection, const Bytes& header, ReadOnlyFile& file) {
  Bytes piece = header;
  piece += file.Read(kCopyPiece);
  for (;;) {
    if (!connection.Send(piece)) return false;
    if (file.AtEnd()) return true;
    piece = file.Read(kCopyPiece);
    if (piece.empty()) return true;  // the file has shrunk: the client gets fewer bytes than announced
  }
}

}  // namespace lumivo
