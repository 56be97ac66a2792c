#include "server/send_body.h"

namespace lumivo {

// The part each system does its own way: a body longer than kOneSendBody.
bool SendLongBody(TcpSocket& connection, const Bytes& header, ReadOnlyFile& file);

bool SendHeaderAndBody(TcpSocket& connection, const Bytes& header, ReadOnlyFile& file) {
  const std::int64_t left = file.Length() - file.Position();
  if (left > kOneSendBody) return SendLongBody(connection, header, file);
  Bytes answer;
  answer.reserve(header.size() + static_cast<std::size_t>(left > 0 ? left : 0));
  answer += header;
  while (!file.AtEnd()) {
    const Bytes piece = file.Read(static_cast<std::size_t>(kOneSendBody));
    if (piece.empty()) break;  // the file has shrunk: the client gets fewer bytes than announced
    answer += piece;
  }
  return connection.Send(answer);
}

}  // namespace lumivo
