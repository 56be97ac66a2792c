// The answers that have a client save what it fetches while listing is on: a file
// named with "?download", and a folder's ZIP archive named with "?zip".
#pragma once

#include "http/answers.h"
#include "http/request.h"
#include "http/resolve_target.h"
#include "http/responses.h"

namespace lumivo {

// The archive's name for a folder that lists no name of its own: the web root's, when it has none.
inline constexpr char kRootArchiveName[] = "files";

// The name (UTF-8, without ".zip") of the archive of the folder that folder resolves to:
// its last segment, the web root's own name for "/", kRootArchiveName for a drive's root.
Text ArchiveTitle(const ResolvedTarget& folder);

// The archive of a resolved folder, made while it is sent, as an attachment named after
// it; the server error when the folder cannot be read.
Answer ArchiveAnswer(const ResponseTexts& texts, const HttpRequest& request, const ResolvedTarget& folder);

// A file's answer (200 or 206) with the line that has the client save it under the
// file's own name; any other answer as it is.
Answer AsDownload(Answer answer, const ResolvedTarget& file);

}  // namespace lumivo
