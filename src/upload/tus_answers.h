// The answers of the resumable upload protocol: each names the protocol's version, and
// says what it has to say in header lines (offsets, lengths, the upload's address);
// a refusal carries a short UTF-8 text for a person.
#pragma once

#include <cstdint>

#include "base/gbk_text.h"
#include "http/answers.h"

namespace lumivo {

// The line every answer of the protocol carries.
inline constexpr char kTusResumableLine[] = "Tus-Resumable: 1.0.0\r\n";

// What a refusal says, by its status.
enum class TusRefusal {
  BadRequest = 400,           // a header missing or malformed
  Conflict = 409,             // Upload-Offset is not the server's offset
  VersionUnsupported = 412,   // Tus-Resumable names another version
  TooLarge = 413,             // the body goes past Upload-Length
  WrongType = 415,            // a PATCH body of another type
  Locked = 423,               // another connection is writing the upload
  ServerError = 500,          // the part file could not be made, written or finished
  TooManyUploads = 503,       // kTusMaxUploads are open
  NoSpace = 507,              // the disk would be left without its margin
};

// 204 to OPTIONS: the version, the extensions, and the largest upload the web root's
// disk takes (maxSize < 0: not said).
Answer TusOptionsAnswer(std::int64_t maxSize);
// 201 to a creation: the upload's address, and the bytes already on disk when the
// creation carried some.
Answer TusCreatedAnswer(const Text& location, std::int64_t offset);
// 200 to HEAD: the upload's offset and length, never kept by a cache.
Answer TusStatusAnswer(std::int64_t offset, std::int64_t length);
// 204 to a PATCH: the offset now on disk.
Answer TusWrittenAnswer(std::int64_t offset);
// 204 to a termination.
Answer TusTerminatedAnswer();
// The refusal; a 409 tells the server's offset (offset >= 0) so that the client can
// go on from there.
Answer TusRefusedAnswer(TusRefusal refusal, std::int64_t offset = -1);
// What a refusal says to a person (and the client log), UTF-8.
const char* TusRefusalText(TusRefusal refusal);

// The server's 404 for an upload it does not know, naming the protocol.
Answer TusNotFoundAnswer(const ResponseTexts& texts);

// The upload's address: prefix (the private address's key segment, or empty), the
// folder's decoded target percent-encoded, and the ID in the query.
Text TusLocation(const Text& prefix, const Text& folderTarget, const Text& id);

}  // namespace lumivo
