// Answering the resumable upload protocol's requests: OPTIONS, the creation of an
// upload in a folder (POST), its state (HEAD), its bytes (PATCH) and its end (DELETE).
// The caller has checked that uploads are allowed and resolved the folder the target
// names, confined to the web root; these decide everything after.
#pragma once

#include <cstdint>
#include <functional>

#include "base/file_sys.h"
#include "base/gbk_text.h"
#include "http/answers.h"
#include "http/request.h"
#include "upload/part_file.h"
#include "upload/tus_answers.h"
#include "upload/tus_table.h"

namespace lumivo {

using TusUploads = TusTable<PartFile>;

// The folder a request's target names, as the caller resolved it.
struct TusFolder {
  LocalPath path;    // the folder on disk; an upload answers only under the folder it was made in
  Text target;       // the folder's decoded target, below the key, from "/" to its trailing "/"
  Text prefix;       // the private address's key segment ("/KEY"), or empty
};

// What the protocol needs of the connection and the window.
struct TusConnection {
  // The body's next bytes into piece: false when it has ended, or the client went
  // away or stayed silent past the body's idle limit.
  std::function<bool(Bytes& piece)> nextPiece;
  // Ends the connection's wait for bytes from another thread (a newer writer of the
  // same upload, or Stop).
  std::function<void()> interrupt;
  // A file came whole and was saved under savedName.
  std::function<void(const Text& savedName, std::int64_t size)> saved;
  // An upload of name ended without a file: refusal says why.
  std::function<void(const Text& name, TusRefusal refusal)> failed;
};

// OPTIONS: what the server offers, with the largest upload the web root's disk takes.
Answer AnswerTusOptions(const LocalPath& webRoot);
// POST to a folder with Tus-Resumable: a new upload there (its bytes too, when the
// request carries them as a PATCH would).
Answer AnswerTusCreation(TusUploads& uploads, const HttpRequest& request, const TusFolder& folder,
                         TusConnection& connection, const ResponseTexts& texts);
// HEAD of a folder's "?upload=ID": the upload's offset and length.
Answer AnswerTusStatus(TusUploads& uploads, const HttpRequest& request, const TusFolder& folder,
                       const ResponseTexts& texts);
// PATCH of a folder's "?upload=ID": the body appended at the upload's offset; the file
// is made when the last byte has come.
Answer AnswerTusPatch(TusUploads& uploads, const HttpRequest& request, const TusFolder& folder,
                      TusConnection& connection, const ResponseTexts& texts);
// DELETE of a folder's "?upload=ID": the upload ends, its part removed.
Answer AnswerTusTermination(TusUploads& uploads, const HttpRequest& request, const TusFolder& folder,
                            const ResponseTexts& texts);

}  // namespace lumivo
