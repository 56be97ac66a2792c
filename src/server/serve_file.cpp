#include "server/serve_file.h"

#include <chrono>

#include "base/file_sys.h"
#include "http/listing.h"
#include "http/request.h"
#include "http/responses.h"
#include "http/validators.h"
#include "net/finish_connection.h"
#include "server/send_body.h"

namespace lumivo {
namespace {

// The received bytes up to the first zero byte.
Text RequestText(const Bytes& received) {
  return received.substr(0, received.find('\0'));
}

// Whether more bytes could change the answer to what came: the header has not ended,
// no zero byte has ended the text, and its first bytes may still make a request line.
bool MayGoOn(const Bytes& received) {
  if (HeaderEnd(received) != Bytes::npos || received.find('\0') != Bytes::npos) return false;
  return MayBeRequestStart(received);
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
  if (HeaderEnd(received) != received.size()) return true;  // no end yet, or bytes after the first header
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
  const std::size_t end = HeaderEnd(response);
  return end == Bytes::npos ? response : response.substr(0, end);
}

// Sends a prebuilt answer; the result is not looked at, the connection ends anyway.
void SendAnswer(TcpSocket& connection, RequestMethod method, const Bytes& response) {
  connection.Send(method == RequestMethod::Head ? HeaderOnly(response) : response);
}

// Answers one GET or HEAD request.
void Answer(Server& server, TcpSocket& connection, const Text& request, RequestMethod method) {
  const ResponseTexts& texts = server.Responses();
  const ResolvedTarget target = ResolveTarget(request, server.CurrentWebRoot());
  switch (target.kind) {
    case TargetKind::NotFound:
      SendAnswer(connection, method, RenderFixedResponse(texts.NotFoundResponse));
      return;
    case TargetKind::Denied:
      SendAnswer(connection, method, RenderFixedResponse(texts.ForbiddenResponse));
      return;
    case TargetKind::Redirect:
      SendAnswer(connection, method, RenderMoved(texts, target.location));
      return;
    case TargetKind::Folder:
      SendAnswer(connection, method,
                 server.ListsFolders() ? RenderListing(texts, target) : RenderFixedResponse(texts.NotFoundResponse));
      return;
    case TargetKind::File:
      break;
  }

  ReadOnlyFile file;
  if (!file.Open(target.path)) {
    SendAnswer(connection, method,
               RenderFixedResponse(file.Denied() ? texts.ForbiddenResponse : texts.ServerErrorResponse));
    return;
  }
  const std::int64_t length = file.Length();
  const FileValidators validators = ValidatorsOf(length, file.Modified());
  if (IsNotModified(request, validators)) {
    connection.Send(RenderNotModified(texts, validators));
    return;
  }
  // A range of a file changed since the client's copy would splice old bytes to new ones.
  const ByteRange asked = RangeStillApplies(request, validators) ? RequestedRange(request) : ByteRange{};
  const RangeSelection range = SelectRange(asked, length);
  if (range.answer == RangeAnswer::Unsatisfiable) {
    SendAnswer(connection, method, RenderRangeNotSatisfiable(texts, length));
    return;
  }
  const Text contentType = ContentTypeWithCharset(target.contentType, file);
  const bool partial = range.answer == RangeAnswer::Part;
  const std::int64_t first = partial ? range.first : 0;
  const std::int64_t end = partial ? range.last + 1 : length;
  const Bytes header = partial
                           ? RenderPartialHeader(texts, range.first, range.last, length, contentType, validators)
                           : RenderOkHeader(texts, length, contentType, validators);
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
  const Text asReceived = RequestText(received);
  server.Window().AppendRequestLog(asReceived);

  const Text request = WithCrLf(asReceived);
  const RequestMethod method = MethodOf(request);
  if (method != RequestMethod::Other) {
    Answer(server, connection, request, method);
  } else if (IsRequestLine(request)) {
    connection.Send(RenderFixedResponse(server.Responses().MethodNotAllowedResponse));
  } else {
    return;  // no request at all: nothing to answer
  }
  // A request cut at kReceiveLimit, or one with a body, leaves bytes unread; one
  // read whole lets the worker close at once instead of waiting for the client.
  if (MayHaveUnreadBytes(received)) FinishConnection(connection);
}

}  // namespace lumivo
