#include "server/send_body.h"

#include <algorithm>
#include <cstdio>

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

// The chunk framing of piece into chunk, whose room is kept from one chunk to the
// next: its length in hex, CR LF, the bytes, CR LF.
void FrameChunk(const Bytes& piece, Bytes& chunk) {
  char size[24];
  std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
  chunk.assign(size);
  chunk += piece;
  chunk += "\r\n";
}

// The header, then the source's pieces as they are made. A source that fails leaves
// the body cut: without the last chunk, or before the archive's end, which the client
// sees as a broken transfer.
bool SendStream(TcpSocket& connection, const Bytes& header, BodySource& source, bool chunked) {
  if (!connection.Send(header)) return false;
  Bytes piece;
  Bytes chunk;
  for (;;) {
    if (!source.Next(piece)) return false;
    if (piece.empty()) break;
    if (chunked) FrameChunk(piece, chunk);
    if (!connection.Send(chunked ? chunk : piece)) return false;
  }
  return !chunked || connection.Send("0\r\n\r\n");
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
    case AnswerBody::Kind::Stream:
      return answer.body.source ? SendStream(connection, answer.header, *answer.body.source, answer.body.chunked)
                                : connection.Send(answer.header);
  }
  return false;
}

}  // namespace lumivo
