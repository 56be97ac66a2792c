// The save link's answer while listing is on: a file named with "?download" comes as
// an attachment under its own name.
#pragma once

#include "http/answers.h"
#include "http/resolve_target.h"

namespace lumivo {

// name as a saved file's UTF-8 name: bytes that are no UTF-8 become "_", and so does
// "\", which an unpacker or a Windows client would take for a folder.
Text SavedName(const Text& name);

// The last name of path's text (separators at its end left out), separator or "/"
// ending folders.
Text LastName(const Text& path, char separator);

// A file's answer (200 or 206) with the line that has the client save it under the
// file's own name; any other answer as it is.
Answer AsDownload(Answer answer, const ResolvedTarget& file);

}  // namespace lumivo
