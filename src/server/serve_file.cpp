#include "server/serve_file.h"

#include "base/file_sys.h"
#include "http/request.h"
#include "http/responses.h"
#include "net/finish_connection.h"
#include "server/send_body.h"

namespace lumivo {
namespace {

// The bytes one Receive delivered, up to the first zero byte.
Text RequestText(const Bytes& received) {
  return received.substr(0, received.find('\0'));
}

// Whether the client may still send bytes of this request that the one Receive did
// not take: unless the received bytes end with the blank line that ends a header
// announcing no body, more may follow, and closing over unread bytes resets the
// connection and can destroy the answer before the client reads it.
bool MayHaveUnreadBytes(const Bytes& received) {
  static constexpr char kHeaderEnd[] = "\r\n\r\n";
  if (received.size() >= static_cast<std::size_t>(kReceiveLimit)) return true;
  if (received.size() < 4 || received.compare(received.size() - 4, 4, kHeaderEnd) != 0) return true;
  if (received.find(kHeaderEnd) != received.size() - 4) return true;  // bytes after the first header
  Bytes lower(received);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.find("\ncontent-length:") != Bytes::npos || lower.find("\ntransfer-encoding:") != Bytes::npos;
}

// A HEAD request gets a response's header and never its body.
Bytes HeaderOnly(const Bytes& response) {
  const auto end = response.find("\r\n\r\n");
  return end == Bytes::npos ? response : response.substr(0, end + 4);
}

// Sends a prebuilt answer; the result is not looked at, the connection ends anyway.
void SendAnswer(TcpSocket& connection, RequestMethod method, const Bytes& response) {
  connection.Send(method == RequestMethod::Head ? HeaderOnly(response) : response);
}

// Answers one GET or HEAD request.
void Answer(Server& server, TcpSocket& connection, const Text& request, RequestMethod method) {
  const ResponseTexts& texts = server.Responses();
  const ResolvedTarget target = ResolveTarget(request, server.CurrentWebRoot());
  if (target.kind == TargetKind::NotFound) {
    SendAnswer(connection, method, RenderFixedResponse(texts.NotFoundResponse));
    return;
  }
  if (target.kind == TargetKind::Redirect) {
    SendAnswer(connection, method, RenderMoved(texts, target.location));
    return;
  }

  ReadOnlyFile file;
  if (!file.Open(target.path)) {
    SendAnswer(connection, method, RenderFixedResponse(texts.ServerErrorResponse));
    return;
  }
  const std::int64_t length = file.Length();

  // A range start inside the file gets the rest of it as partial content; one at or
  // past the end is refused. An empty file, or a start that reads negative, ignores
  // the range: the whole file goes out.
  std::int64_t start = 0;
  const RangeStartResult range = RangeStart(request);
  const bool partial = range.present && length > 0 && range.start >= 0;
  if (partial) {
    if (range.start >= length) {
      SendAnswer(connection, method, RenderRangeNotSatisfiable(texts, length));
      return;
    }
    start = range.start;
  }

  const Bytes header = partial ? RenderPartialHeader(texts, start, length, target.contentType)
                               : RenderOkHeader(texts, length - start, target.contentType);
  if (method == RequestMethod::Head || !file.Seek(start)) {
    connection.Send(header);
    return;
  }
  SendHeaderAndBody(connection, header, file);
}

}  // namespace

void ServeFile(Server& server, TcpSocket& connection) {
  Bytes received;
  if (!connection.Receive(received, kRequestTimeLimit)) return;
  const Text request = RequestText(received);
  server.Window().AppendRequestLog(request);

  const RequestMethod method = MethodOf(request);
  if (method == RequestMethod::Other) return;
  Answer(server, connection, request, method);
  // A request that came in two pieces leaves the rest of its headers unread; one
  // read whole lets the worker close at once instead of waiting for the client.
  if (MayHaveUnreadBytes(received)) FinishConnection(connection);
}

}  // namespace lumivo
