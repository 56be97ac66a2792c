#include "server/send_body.h"

#include <algorithm>

namespace lumivo {

// The part each system does its own way: a body longer than kOneSendBody.
bool SendLongBody(TcpSocket& connection, const Bytes& header, ReadOnlyFile& file, std::int64_t end);

bool SendHeaderAndBody(TcpSocket& connection, const Bytes& header, ReadOnlyFile& file, std::int64_t end) {
  const std::int64_t left = end - file.Position();
  if (left > kOneSendBody) return SendLongBody(connection, header, file, end);
  Bytes answer;
  answer.reserve(header.size() + static_cast<std::size_t>(left > 0 ? left : 0));
  answer += header;
  while (file.Position() < end) {
    const Bytes piece = file.Read(static_cast<std::size_t>(end - file.Position()));
    if (piece.empty()) break;  // the file has shrunk: the client gets fewer bytes than announced
    answer += piece;
  }
  return connection.Send(answer);
}

namespace {

bool SendShared(TcpSocket& connection, const Bytes& header, const Bytes& body) {
  std::size_t sent = std::min(body.size(), kSharedPiece);
  if (!connection.Send(header + body.substr(0, sent))) return false;
  while (sent < body.size()) {
    const std::size_t piece = std::min(body.size() - sent, kSharedPiece);
    if (!connection.Send(body.substr(sent, piece))) return false;
    sent += piece;
  }
  return true;
}

}  // namespace

bool SendAnswer(TcpSocket& connection, const Answer& answer) {
  switch (answer.body.kind) {
    case AnswerBody::Kind::None:
      return connection.Send(answer.header);
    case AnswerBody::Kind::Text:
      return connection.Send(answer.header + answer.body.text);
    case AnswerBody::Kind::Shared:
      return answer.body.shared ? SendShared(connection, answer.header, *answer.body.shared)
                                : connection.Send(answer.header);
    case AnswerBody::Kind::File:
      return SendHeaderAndBody(connection, answer.header, *answer.body.file, answer.body.end);
  }
  return false;
}

}  // namespace lumivo
