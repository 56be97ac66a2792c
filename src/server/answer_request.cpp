#include "server/answer_request.h"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "base/file_sys.h"
#include "http/address_key.h"
#include "http/answers.h"
#include "http/byte_range.h"
#include "http/content_types.h"
#include "http/listing.h"
#include "http/query.h"
#include "http/request.h"
#include "http/resolve_target.h"
#include "http/upload_page.h"
#include "http/responses.h"
#include "http/saving.h"
#include "http/validators.h"
#include "net/finish_connection.h"
#include "server/kept_connection.h"
#include "server/send_body.h"
#include "thumb/thumb_answer.h"
#include "upload/tus_serve.h"
#include "upload/upload_answer.h"
#include "zip/folder_archive.h"

namespace lumivo {
namespace {

// Whether more bytes could change the answer to what came: the header has not ended,
// no zero byte has ended the text, and its first bytes may still make a request line.
bool WorthWaitingForMore(const Bytes& received) {
  if (HeaderEnd(received) != Bytes::npos || received.find('\0') != Bytes::npos) return false;
  return MayBeRequestStart(received);
}

using Clock = std::chrono::steady_clock;

bool IsGetOrHead(RequestMethod method) { return method == RequestMethod::Get || method == RequestMethod::Head; }

// Joins pieces to received, which holds a request's first bytes, until the blank line
// that ends its header, kReceiveLimit bytes, the end of the client's sending, or the
// deadline; or at once when more cannot change the answer. Clients write the request
// line and the headers apart, and a long target fills more than one segment.
void ReceiveRest(TcpSocket& connection, Bytes& received, Clock::time_point deadline) {
  Bytes piece;
  while (WorthWaitingForMore(received) && received.size() < static_cast<std::size_t>(kReceiveLimit)) {
    const Clock::duration left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) break;
    // Whole seconds, rounded up: a slow client is never cut before its time.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(left).count();
    if (!connection.Receive(piece, static_cast<int>(seconds))) break;  // what came is answered
    received += piece;
  }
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
  // A folder's archive holds the folder, though its address alone shows its own page.
  const bool asksArchive = server.ListsFolders() && QueryHasKey(request.query, "zip");
  const ResolvedTarget target = ResolveTarget(request, server.CurrentWebRoot(),
                                              asksArchive ? FolderTargets::Itself : FolderTargets::IndexFirst);
  switch (target.kind) {
    case TargetKind::NotFound:
      return NotFoundAnswer(texts);
    case TargetKind::Denied:
      return ForbiddenAnswer(texts);
    case TargetKind::Redirect:
      return MovedAnswer(texts, prefix + target.location);
    case TargetKind::Folder:
      if (server.ListsFolders()) {
        return asksArchive ? ArchiveAnswer(texts, request, target)
                           : ListingAnswer(texts, request, target, server.AllowsUploads());
      }
      // Folders not listed: while uploads are allowed, a drop box that shows nothing of them.
      return server.AllowsUploads() ? DropBoxAnswer(texts, target) : NotFoundAnswer(texts);
    case TargetKind::File:
      break;
  }

  if (!file.Open(target.path)) return file.Denied() ? ForbiddenAnswer(texts) : ServerErrorAnswer(texts);
  if (server.ListsFolders() && AsksThumbnail(request)) return ThumbnailAnswer(texts, request, target.path, file);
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
  Answer answer = FileAnswer(texts, file, range, contentType, validators);
  // The listing's save links: the same answer, kept by the client as a file.
  if (server.ListsFolders() && QueryHasKey(request.query, "download")) return AsDownload(std::move(answer), target);
  return answer;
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

// The answer to a request that is one (method None has none): the file or listing for
// GET and HEAD, under the private address's key while it is on, 405 for the others.
Answer AnswerTo(Server& server, const HttpRequest& request, ReadOnlyFile& file) {
  // One key for the whole request, though the window may replace it meanwhile.
  const std::shared_ptr<const Text> key = server.AddressKey();
  Answer answer;
  if (!IsGetOrHead(request.method)) {
    answer = MethodNotAllowedAnswer(server.Responses());
  } else {
    answer = ForMethod(key ? AnswerUnderKey(server, request, *key, file) : AnswerFromWebRoot(server, request, file),
                       request.method);
  }
  if (key) answer = WithHeaderLine(std::move(answer), kNoReferrerLine);
  return answer;
}

// Answers the connection's last request, received as it came (cut at kReceiveLimit),
// with the answer that closes the connection.
void ServeLastRequest(Server& server, TcpSocket& connection, Bytes& received) {
  if (received.size() > static_cast<std::size_t>(kReceiveLimit)) received.resize(kReceiveLimit);
  const HttpRequest request = ParseRequest(received, received.size() >= static_cast<std::size_t>(kReceiveLimit));
  server.Window().AppendRequestLog(request.asReceived);
  if (request.method == RequestMethod::None) return;  // no request at all: nothing to answer
  ReadOnlyFile file;  // outlives the answer that may send from it
  const Answer answer = AnswerTo(server, request, file);
  // Results are not looked at: the connection ends anyway.
  SendAnswer(connection, answer);
  // A request cut at kReceiveLimit, or one with a body, leaves bytes unread; one
  // read whole lets the worker close at once instead of waiting for the client.
  if (request.mayHaveUnreadBytes) FinishConnection(connection);
}

// Answers an upload's request (uploads allowed) on a kept connection, rest holding the
// bytes after its header; under the private address's key as a GET is, a target
// outside it answered as a missing file. True when the connection carries the next
// request, as for any other: the body was read whole and the client goes on.
bool ServeUploadRequest(Server& server, TcpSocket& connection, const HttpRequest& request, Bytes& rest, int count) {
  const std::shared_ptr<const Text> key = server.AddressKey();
  UploadResult result;
  if (!key) {
    result = AnswerUpload(server, connection, request, Text(), rest);
  } else if (PlaceOfKey(request.target, *key) != KeyPlace::Inside) {
    result.answer = NotFoundAnswer(server.Responses());
  } else {
    const Text prefix = "/" + *key;
    HttpRequest below = request;
    below.target.erase(0, prefix.size());
    result = AnswerUpload(server, connection, below, prefix, rest);
  }
  if (key) result.answer = WithHeaderLine(std::move(result.answer), kNoReferrerLine);
  if (result.bodyWhole && server.KeepsConnections() && count < kRequestsPerConnection && ClientKeepsOpen(request)) {
    const Answer answer = KeptAnswer(std::move(result.answer), request);
    return SendAnswer(connection, answer) && BodySentWhole(answer);
  }
  SendAnswer(connection, result.answer);
  FinishConnection(connection);
  return false;
}

// Answers the request whose header is head on a kept connection; rest holds the bytes
// that came after it. True when the connection carries the next request, whose first
// bytes rest then holds: the client asks to go on, the request was the count-th of
// fewer than kRequestsPerConnection, had no error, and its body (if any) came whole.
bool ServeKeptRequest(Server& server, TcpSocket& connection, const Bytes& head, Bytes& rest, int count) {
  const HttpRequest request = ParseRequest(head);
  server.Window().AppendRequestLog(request.asReceived);
  if (request.method == RequestMethod::None) return false;
  // A HEAD of a resumable upload's address asks the upload, not the folder.
  if ((IsUploadMethod(request.method) || IsTusUploadRequest(request)) && server.AllowsUploads()) {
    return ServeUploadRequest(server, connection, request, rest, count);
  }
  ReadOnlyFile file;
  Answer answer = AnswerTo(server, request, file);
  const std::optional<std::size_t> body = AnnouncedBodyLength(request);
  // A body without chunks ends only with the connection.
  const bool delimited = answer.body.kind != AnswerBody::Kind::Stream || answer.body.chunked;
  const bool keep = server.KeepsConnections() && count < kRequestsPerConnection &&
                    IsGetOrHead(request.method) && answer.Status() != 500 && body && *body <= rest.size() &&
                    ClientKeepsOpen(request) && delimited;
  if (keep) {
    rest.erase(0, *body);
    answer = KeptAnswer(std::move(answer), request);
    return SendAnswer(connection, answer) && BodySentWhole(answer);
  }
  SendAnswer(connection, answer);
  // A client that expected to go on, or sent more than this request, reads the answer
  // before the close: closing over unread bytes would reset the connection.
  if (request.mayHaveUnreadBytes || !rest.empty() || ClientKeepsOpen(request)) FinishConnection(connection);
  return false;
}

}  // namespace

void AnswerRequest(Server& server, TcpSocket& connection) {
  Bytes received;
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(kRequestTimeLimit);
  if (!connection.Receive(received, kRequestTimeLimit)) return;
  for (int count = 1;; ++count) {
    ReceiveRest(connection, received, deadline);
    // Only a header read whole, within the limit and without a zero byte, tells where
    // the next request starts; anything else is answered as the connection's last.
    const std::size_t end = HeaderEnd(received);
    if (!server.KeepsConnections() || end == Bytes::npos || end > static_cast<std::size_t>(kReceiveLimit) ||
        received.find('\0') < end) {
      ServeLastRequest(server, connection, received);
      return;
    }
    Bytes rest = received.substr(end);
    received.resize(end);
    if (!ServeKeptRequest(server, connection, received, rest, count)) return;
    received = std::move(rest);
    // Pipelined bytes start the next request at once; else the client has a while to send it.
    if (received.empty() && !server.AwaitNextRequest(connection, received)) return;
    deadline = Clock::now() + std::chrono::seconds(kRequestTimeLimit);
  }
}

}  // namespace lumivo
