#include "server/answer_request.h"

#include <chrono>
#include <memory>
#include <utility>

#include "base/file_sys.h"
#include "http/address_key.h"
#include "http/answers.h"
#include "http/byte_range.h"
#include "http/content_types.h"
#include "http/listing.h"
#include "http/request.h"
#include "http/resolve_target.h"
#include "http/responses.h"
#include "http/validators.h"
#include "net/finish_connection.h"
#include "server/send_body.h"

namespace lumivo {
namespace {

// Whether more bytes could change the answer to what came: the header has not ended,
// no zero byte has ended the text, and its first bytes may still make a request line.
bool WorthWaitingForMore(const Bytes& received) {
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
  while (WorthWaitingForMore(received) && received.size() < static_cast<std::size_t>(kReceiveLimit)) {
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

// The content type, with the charset a text file's first bytes show; reading them
// moves the file's position, which the caller sets again before the body.
Text ContentTypeWithCharset(const Text& contentType, ReadOnlyFile& file) {
  if (!IsTextType(contentType)) return contentType;
  const Bytes head = file.Read(kCharsetSample);
  return WithCharset(contentType, head, file.Length() > static_cast<std::int64_t>(head.size()));
}

// The answer to a GET or HEAD request, whatever the method; a file's answer keeps
// file open and positioned at its first byte to send. A redirect's location is put
// under prefix, the part of the address the request's target was served below.
Answer AnswerFromWebRoot(Server& server, const HttpRequest& request, ReadOnlyFile& file, const Text& prefix = Text()) {
  const ResponseTexts& texts = server.Responses();
  const ResolvedTarget target = ResolveTarget(request, server.CurrentWebRoot());
  switch (target.kind) {
    case TargetKind::NotFound:
      return NotFoundAnswer(texts);
    case TargetKind::Denied:
      return ForbiddenAnswer(texts);
    case TargetKind::Redirect:
      return MovedAnswer(texts, prefix + target.location);
    case TargetKind::Folder:
      return server.ListsFolders() ? ListingAnswer(texts, request, target) : NotFoundAnswer(texts);
    case TargetKind::File:
      break;
  }

  if (!file.Open(target.path)) return file.Denied() ? ForbiddenAnswer(texts) : ServerErrorAnswer(texts);
  const std::int64_t length = file.Length();
  const FileValidators validators = ValidatorsOf(length, file.Modified());
  if (IsNotModified(request, validators)) return NotModifiedAnswer(texts, validators);
  // A range of a file changed since the client's copy would splice old bytes to new ones.
  const ByteRange asked = RangeStillApplies(request, validators) ? RequestedRange(request) : ByteRange{};
  const RangeSelection range = SelectRange(asked, length);
  if (range.answer == RangeAnswer::Unsatisfiable) return RangeNotSatisfiableAnswer(texts, length);
  const Text contentType = ContentTypeWithCharset(target.contentType, file);
  // A header is never sent for bytes that cannot be reached.
  if (!file.Seek(range.answer == RangeAnswer::Part ? range.first : 0)) return ServerErrorAnswer(texts);
  return FileAnswer(texts, file, range, contentType, validators);
}

// The answer while the private address is on: a target outside key is answered as
// a missing file is, whatever it names; one under it as the same target without it.
Answer AnswerUnderKey(Server& server, const HttpRequest& request, const Text& key, ReadOnlyFile& file) {
  const Text prefix = "/" + key;
  switch (PlaceOfKey(request.target, key)) {
    case KeyPlace::Outside:
      return NotFoundAnswer(server.Responses());
    case KeyPlace::Bare:
      // Relative links on the pages below need the key's segment to end in "/".
      return MovedAnswer(server.Responses(), prefix + "/" + request.query);
    case KeyPlace::Inside:
      break;
  }
  HttpRequest below = request;
  below.target.erase(0, prefix.size());
  return AnswerFromWebRoot(server, below, file, prefix);
}

}  // namespace

void AnswerRequest(Server& server, TcpSocket& connection) {
  Bytes received;
  if (!ReceiveRequest(connection, received)) return;
  const HttpRequest request = ParseRequest(received, received.size() >= static_cast<std::size_t>(kReceiveLimit));
  server.Window().AppendRequestLog(request.asReceived);

  // One key for the whole request, though the window may replace it meanwhile.
  const std::shared_ptr<const Text> key = server.AddressKey();
  ReadOnlyFile file;  // outlives the answer that may send from it
  Answer answer;
  switch (request.method) {
    case RequestMethod::Get:
    case RequestMethod::Head:
      answer = ForMethod(key ? AnswerUnderKey(server, request, *key, file) : AnswerFromWebRoot(server, request, file),
                         request.method);
      break;
    case RequestMethod::Other:
      answer = MethodNotAllowedAnswer(server.Responses());
      break;
    case RequestMethod::None:
      return;  // no request at all: nothing to answer
  }
  if (key) answer = WithHeaderLine(std::move(answer), kNoReferrerLine);
  // Results are not looked at: the connection ends anyway.
  SendAnswer(connection, answer);
  // A request cut at kReceiveLimit, or one with a body, leaves bytes unread; one
  // read whole lets the worker close at once instead of waiting for the client.
  if (request.mayHaveUnreadBytes) FinishConnection(connection);
}

}  // namespace lumivo
