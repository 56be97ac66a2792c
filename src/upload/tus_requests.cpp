#include "upload/tus_requests.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "http/listing.h"
#include "http/query.h"
#include "upload/tus_protocol.h"
#include "upload/upload_name.h"

namespace lumivo {
namespace {

// The bytes the disk under folder takes before its margin; -1 when it does not say.
std::int64_t RoomOn(const LocalPath& folder) {
  const std::optional<DiskSpace> space = SpaceOf(folder);
  if (!space) return -1;
  const std::int64_t margin = std::min(space->total / 100 * kMarginPercent, kMostFreeMargin);
  return std::max<std::int64_t>(0, space->free - margin);
}

// The upload's ID in the request's query; empty when none.
Text UploadId(const HttpRequest& request) { return QueryValue(request.query, kTusQueryKey).value_or(Text()); }

// The answer with the name a finished upload's file was saved under: the upload page
// shows that name, which " (1)" may have changed.
Answer WithSavedName(Answer answer, const Text& savedName) {
  return WithHeaderLine(std::move(answer), "Upload-Name: " + LinkSegment(savedName) + "\r\n");
}

// The part's bytes are whole: the part becomes the file under the upload's name (or a
// numbered one, never replacing a file); the upload then only answers as finished.
Answer Finish(TusUploads::Lease& lease, TusConnection& connection, std::optional<Text> location) {
  Text savedName;
  const WriteResult result = lease->part->MakeFinal(lease->name, savedName);
  const std::int64_t size = lease->length;
  const Text name = lease->name;
  if (result != WriteResult::Written) {
    lease.End();
    const TusRefusal refusal = result == WriteResult::DiskFull ? TusRefusal::NoSpace : TusRefusal::ServerError;
    connection.failed(name, refusal);
    return TusRefusedAnswer(refusal);
  }
  lease.Finish(savedName);
  connection.saved(savedName, size);
  return WithSavedName(location ? TusCreatedAnswer(*location, size) : TusWrittenAnswer(size), savedName);
}

// Ends the held upload with its part, and tells the log why.
Answer Abandon(TusUploads::Lease& lease, TusConnection& connection, TusRefusal refusal) {
  const Text name = lease->name;
  lease.End();
  connection.failed(name, refusal);
  return TusRefusedAnswer(refusal);
}

// Appends the request's body to the held upload as it comes, each piece on disk before
// the next is read, so that a body cut off keeps what came for the resume. location
// is set for a creation, whose answer names the new upload.
Answer Append(TusUploads::Lease& lease, const TusFolder& folder, TusConnection& connection,
              std::optional<Text> location) {
  const std::int64_t remaining = lease->length - lease->offset;
  // Other uploads may have taken the space this one was given at its creation.
  if (remaining > 0 && !LeavesMargin(folder.path, remaining)) return Abandon(lease, connection, TusRefusal::NoSpace);
  lease.SetInterrupt(connection.interrupt);
  Bytes piece;
  while (lease->offset < lease->length && connection.nextPiece(piece)) {
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(piece.size()),
                                                        lease->length - lease->offset));
    const WriteResult result = lease->part->Write(piece.data(), take);
    if (result == WriteResult::DiskFull) return Abandon(lease, connection, TusRefusal::NoSpace);
    if (result != WriteResult::Written) return Abandon(lease, connection, TusRefusal::ServerError);
    lease.SetOffset(lease->offset + static_cast<std::int64_t>(take));
  }
  if (lease->offset == lease->length) return Finish(lease, connection, std::move(location));
  return location ? TusCreatedAnswer(*location, lease->offset) : TusWrittenAnswer(lease->offset);
}

// The refusal of a request whose Tus-Resumable is not the version spoken; nothing when it is.
std::optional<Answer> VersionRefusal(const HttpRequest& request) {
  if (SpeaksTusVersion(request)) return std::nullopt;
  return TusRefusedAnswer(TusRefusal::VersionUnsupported);
}

// The announced body length, when one is announced and well-formed.
std::optional<std::int64_t> BodyLength(const HttpRequest& request) {
  const std::optional<Text> value = SingleHeaderValue(request, "content-length");
  return value ? TusNumber(*value) : std::nullopt;
}

}  // namespace

Answer AnswerTusOptions(const LocalPath& webRoot) { return TusOptionsAnswer(RoomOn(webRoot)); }

Answer AnswerTusCreation(TusUploads& uploads, const HttpRequest& request, const TusFolder& folder,
                         TusConnection& connection, const ResponseTexts& texts) {
  (void)texts;
  if (std::optional<Answer> refusal = VersionRefusal(request)) return *refusal;
  const std::optional<Text> lengthText = SingleHeaderValue(request, "upload-length");
  const std::optional<std::int64_t> length = lengthText ? TusNumber(*lengthText) : std::nullopt;
  if (!length) return TusRefusedAnswer(TusRefusal::BadRequest);
  // The client's name is UTF-8 in base64; one not given, or not base64, gets a made-up one.
  const std::optional<Text> metadata = SingleHeaderValue(request, "upload-metadata");
  const std::optional<Bytes> clientName = metadata ? TusMetadataValue(*metadata, "filename") : std::nullopt;
  const Text name = SafeUploadName(clientName.value_or(Text()));
  const bool carriesBytes = HasTusPatchType(request) && BodyLength(request).value_or(0) > 0;
  if (carriesBytes && *BodyLength(request) > *length) return TusRefusedAnswer(TusRefusal::TooLarge);
  // Refused before a byte is written: the person's disk is never filled to its last byte.
  if (!LeavesMargin(folder.path, *length)) {
    connection.failed(name, TusRefusal::NoSpace);
    return TusRefusedAnswer(TusRefusal::NoSpace);
  }

  TusUploads::Upload upload;
  upload.folder = folder.path.Whole();
  upload.name = name;
  upload.length = *length;
  upload.part = std::make_unique<PartFile>();
  if (!upload.part->Create(folder.path)) {
    connection.failed(name, TusRefusal::ServerError);
    return TusRefusedAnswer(TusRefusal::ServerError);
  }
  Text id;
  switch (uploads.Add(std::move(upload), id)) {
    case TusUploads::Added::Yes:
      break;
    case TusUploads::Added::Full:
      connection.failed(name, TusRefusal::TooManyUploads);
      return TusRefusedAnswer(TusRefusal::TooManyUploads);
    case TusUploads::Added::NoId:
      connection.failed(name, TusRefusal::ServerError);
      return TusRefusedAnswer(TusRefusal::ServerError);
  }
  const Text location = TusLocation(folder.prefix, folder.target, id);
  TusUploads::Found found = TusUploads::Found::Unknown;
  TusUploads::Lease lease = uploads.Take(id, folder.path.Whole(), found);
  // Only Stop, clearing the table meanwhile, takes a new upload away.
  if (!lease) return TusRefusedAnswer(TusRefusal::ServerError);
  // An empty file has come whole already.
  if (*length == 0) return Finish(lease, connection, location);
  if (carriesBytes) return Append(lease, folder, connection, location);
  return TusCreatedAnswer(location, 0);
}

Answer AnswerTusStatus(TusUploads& uploads, const HttpRequest& request, const TusFolder& folder,
                       const ResponseTexts& texts) {
  if (std::optional<Answer> refusal = VersionRefusal(request)) return *refusal;
  std::int64_t length = 0;
  std::int64_t offset = 0;
  Text savedName;
  if (uploads.Peek(UploadId(request), folder.path.Whole(), length, offset, &savedName) != TusUploads::Found::Yes) {
    return TusNotFoundAnswer(texts);
  }
  if (!savedName.empty()) return WithSavedName(TusStatusAnswer(offset, length), savedName);
  return TusStatusAnswer(offset, length);
}

Answer AnswerTusPatch(TusUploads& uploads, const HttpRequest& request, const TusFolder& folder,
                      TusConnection& connection, const ResponseTexts& texts) {
  if (std::optional<Answer> refusal = VersionRefusal(request)) return *refusal;
  if (!HasTusPatchType(request)) return TusRefusedAnswer(TusRefusal::WrongType);
  const std::optional<Text> offsetText = SingleHeaderValue(request, "upload-offset");
  const std::optional<std::int64_t> offset = offsetText ? TusNumber(*offsetText) : std::nullopt;
  if (!offset) return TusRefusedAnswer(TusRefusal::BadRequest);
  TusUploads::Found found = TusUploads::Found::Unknown;
  TusUploads::Lease lease = uploads.Take(UploadId(request), folder.path.Whole(), found);
  if (found == TusUploads::Found::Busy) return TusRefusedAnswer(TusRefusal::Locked);
  if (!lease) return TusNotFoundAnswer(texts);
  if (*offset != lease->offset) return TusRefusedAnswer(TusRefusal::Conflict, lease->offset);
  const std::optional<std::int64_t> bodyLength = BodyLength(request);
  if (bodyLength && *bodyLength > lease->length - lease->offset) return TusRefusedAnswer(TusRefusal::TooLarge);
  // The last answer was lost and the client sends the end again: the same answer, nothing written.
  if (lease->finished) return WithSavedName(TusWrittenAnswer(lease->length), lease->savedName);
  return Append(lease, folder, connection, std::nullopt);
}

Answer AnswerTusTermination(TusUploads& uploads, const HttpRequest& request, const TusFolder& folder,
                            const ResponseTexts& texts) {
  if (std::optional<Answer> refusal = VersionRefusal(request)) return *refusal;
  switch (uploads.Terminate(UploadId(request), folder.path.Whole())) {
    case TusUploads::Found::Yes:
      return TusTerminatedAnswer();
    case TusUploads::Found::Busy:
      return TusRefusedAnswer(TusRefusal::Locked);
    case TusUploads::Found::Unknown:
      break;
  }
  return TusNotFoundAnswer(texts);
}

}  // namespace lumivo
