#include "server/serve_file.h"

#include <algorithm>
#include <chrono>

#include "base/file_sys.h"
#include "http/listing.h"
#include "http/request.h"
#include "http/responses.h"
#include "net/finish_connection.h"
#include "server/send_body.h"

namespace lumivo {
namespace {

constexpr char kHeaderEnd[] = "\r\n\r\n";  // the blank line that ends a header

// The received bytes up to the first zero byte.
Text RequestText(const Bytes& received) {
  return received.substr(0, received.find('\0'));
}

// Whether more bytes could change the answer to what came: the header has not ended,
// no zero byte has ended the text, and its first bytes may still make GET or HEAD.
bool MayGoOn(const Bytes& received) {
  if (received.find(kHeaderEnd) != Bytes::npos || received.find('\0') != Bytes::npos) return false;
  for (const Text method : {"GET", "HEAD "}) {
    const std::size_t n = std::min(method.size(), received.size());
    if (received.compare(0, n, method, 0, n) == 0) return true;
  }
  return false;
}

// Receives the request's header: pieces are joined until the blank line that ends
// it, kReceiveLimit bytes, the end of the client's sending, or kRequestTimeLimit
// seconds from the start; or at once when more cannot change the answer. Clients
// write the request line and the headers apart, and a long target fills more than
// one segment. False when nothing came.
bool ReceiveRequest(TcpSocket& connection, Bytes& received) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kRequestTimeLimit);
  if (!connection.Receive(received, kRequestTimeLimit)) return false;
  Bytes piece;
  while (MayGoOn(received) && received.size() < static_cast<std::size_t>(kReceiveLimit)) {
    const Clock::duration left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) break;
    // Whole seconds, rounded up: a slow client is never cut before its time.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(left).count();
    if (!connection.Receive(piece, static_cast<int>(seconds))) break;  // what came is answered
    received += piece;
  }
  if (received.size() > static_cast<std::size_t>(kReceiveLimit)) received.resize(kReceiveLimit);
  return true;
}

// Whether the client may still send bytes of this request that were not received:
// unless the received bytes end with the blank line that ends a header
// announcing no body, more may follow, and closing over unread bytes resets the
// connection and can destroy the answer before the client reads it.
bool MayHaveUnreadBytes(const Bytes& received) {
  if (received.size() >= static_cast<std::size_t>(kReceiveLimit)) return true;
  if (received.size() < 4 || received.compare(received.size() - 4, 4, kHeaderEnd) != 0) return true;
  if (received.find(kHeaderEnd) != received.size() - 4) return true;  // bytes after the first header
  Bytes lower(received);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.find("\ncontent-length:") != Bytes::npos || lower.find("\ntransfer-encoding:") != Bytes::npos;
}

// The content type, with the charset a text file's first bytes show; reading them
// moves the file's position, which the caller sets again before the body.
Text ContentTypeWithCharset(const Text& contentType, ReadOnlyFile& file) {
  if (!IsTextType(contentType)) return contentType;
  const Bytes head = file.Read(kCharsetSample);
  return WithCharset(contentType, head, file.Length() > static_cast<std::int64_t>(head.size()));
}

// A HEAD request gets a response's header and never its body.
Bytes HeaderOnly(const Bytes& response) {
  const auto end = response.find(kHeaderEnd);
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
  if (target.kind == TargetKind::Folder && server.ListsFolders()) {
    SendAnswer(connection, method, RenderListing(texts, target));
    return;
  }
  if (target.kind == TargetKind::NotFound || target.kind == TargetKind::Folder) {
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
  const RangeSelection range = SelectRange(RequestedRange(request), length);
  if (range.answer == RangeAnswer::Unsatisfiable) {
    SendAnswer(connection, method, RenderRangeNotSatisfiable(texts, length));
    return;
  }
  const Text contentType = ContentTypeWithCharset(target.contentType, file);
  const bool partial = range.answer == RangeAnswer::Part;
  const std::int64_t first = partial ? range.first : 0;
  const std::int64_t end = partial ? range.last + 1 : length;
  const Bytes header = partial ? RenderPartialHeader(texts, range.first, range.last, length, contentType)
                               : RenderOkHeader(texts, length, contentType);
  if (method == RequestMethod::Head || !file.Seek(first)) {
    connection.Send(header);
    return;
  }
  SendHeaderAndBody(connection, header, file, end);
}

}  // namespace

void ServeFile(Server& server, TcpSocket& connection) {
  Bytes received;
  if (!ReceiveRequest(connection, received)) return;
  const Text request = RequestText(received);
  server.Window().AppendRequestLog(request);

  const RequestMethod method = MethodOf(request);
  if (method == RequestMethod::Other) return;
  Answer(server, connection, request, method);
  // A request cut at kReceiveLimit, or one with a body, leaves bytes unread; one
  // read whole lets the worker close at once instead of waiting for the client.
  if (MayHaveUnreadBytes(received)) FinishConnection(connection);
}

}  // namespace lumivo
