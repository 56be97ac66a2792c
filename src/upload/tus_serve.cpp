/*
 * Routes resumable upload requests from a connection to the protocol's handlers.
 * IsTusUploadRequest decides which requests belong to the protocol. AnswerTusUpload resolves the
 * target folder, wires the socket into a TusConnection (body pieces, interrupt, logging) and
 * dispatches by method. It returns the answer along with whether the request's body was fully
 * read, which decides whether the connection can carry another request.
 */
#include "upload/tus_serve.h"

#include <utility>

#include "http/answers.h"
#include "http/query.h"
#include "upload/body_reader.h"
#include "upload/tus_protocol.h"
#include "upload/tus_requests.h"

namespace lumivo {
namespace {

bool NamesUpload(const HttpRequest& request) { return QueryHasKey(request.query, kTusQueryKey); }

}  // namespace

// OPTIONS and PATCH are always taken. A POST is taken only with a Tus-Resumable line, and HEAD or
// DELETE only with the upload key in the query, so ordinary POSTs and HEADs go elsewhere.
bool IsTusUploadRequest(const HttpRequest& request) {
  switch (request.method) {
    case RequestMethod::Options:
    case RequestMethod::Patch:
      return true;
    case RequestMethod::Post:
      return IsTusRequest(request);
    case RequestMethod::Head:
    case RequestMethod::Delete:
      return NamesUpload(request);
    default:
      return false;
  }
}

UploadResult AnswerTusUpload(Server& server, TcpSocket& connection, const HttpRequest& request, const Text& prefix,
                             Bytes& rest) {
  const ResponseTexts& texts = server.Responses();
  const BodyFraming framing = FramingOf(request);
  // A body left unread keeps the connection from carrying another request.
  const bool noBody = framing.kind == BodyFraming::Kind::None;
  if (request.method == RequestMethod::Options) {
    LocalPath root;
    root.root = server.CurrentWebRoot();
    // OPTIONS reads no body, so the connection stays usable only when the request had none.
    return {AnswerTusOptions(root), noBody};
  }
  // With invalid framing the body's end cannot be found, so this answer never leaves the
  // connection for reuse.
  if (framing.kind == BodyFraming::Kind::Invalid) return {TusRefusedAnswer(TusRefusal::BadRequest), false};

  const UploadPlace place = PlaceOf(server.CurrentWebRoot(), request.target);
  // Uploads are made in a folder's address, and answer under it.
  if (place.kind != UploadPlace::Kind::Folder || !place.name.empty()) return {TusNotFoundAnswer(texts), noBody};
  TusFolder folder{place.folder, place.folderTarget, prefix};

  BodyReader body(connection, rest, framing);
  bool continued = false;
  // Pieces are read only once the request is accepted: a client waiting for
  // "100 Continue" is sent it then, and a refused body is never read.
  TusConnection tus;
  tus.nextPiece = [&](Bytes& piece) {
    // The continue step runs on the first call only; if sending it fails, the body counts as
    // ended.
    if (!continued) {
      continued = true;
      if (!SendContinueIfExpected(connection, request)) return false;
    }
    return body.Next(piece) == BodyRead::Data;
  };
  const SocketHandle handle = connection.Handle();
  // Captures the socket handle rather than the socket reference, so a call from another thread can
  // shut the socket and wake a blocked read.
  tus.interrupt = [handle] { TcpSocket::Shutdown(handle); };
  tus.saved = [&](const Text& savedName, std::int64_t size) { LogReceived(server, connection, savedName, size); };
  tus.failed = [&](const Text& name, TusRefusal refusal) {
    LogFailed(server, connection, name, TusRefusalText(refusal));
  };

  TusUploads& uploads = server.ResumableUploads();
  Answer answer;
  switch (request.method) {
    case RequestMethod::Post:
      answer = AnswerTusCreation(uploads, request, folder, tus, texts);
      break;
    case RequestMethod::Head:
      answer = AnswerTusStatus(uploads, request, folder, texts);
      break;
    case RequestMethod::Patch:
      answer = AnswerTusPatch(uploads, request, folder, tus, texts);
      break;
    // OPTIONS has already returned above, and IsTusUploadRequest lets through no other method, so
    // DELETE is what reaches this branch.
    default:
      answer = AnswerTusTermination(uploads, request, folder, texts);
      break;
  }
  // A handler that refused before reading leaves the body unread, so the connection is not reused.
  // When the body was read whole, any bytes past it go back in rest for the next request.
  const bool whole = noBody || body.Whole();
  if (whole && !noBody) rest = body.TakeRest();
  return {std::move(answer), whole};
}

}  // namespace lumivo
