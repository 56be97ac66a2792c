// A shared folder as a ZIP archive made while it is sent: the files and folders a
// listing of it and of its sub-folders shows, stored as they are, in flat memory
// (one piece of a file at a time, and the central directory's records).
#pragma once

#include <memory>

#include "base/file_sys.h"
#include "base/gbk_text.h"
#include "http/answers.h"
#include "http/request.h"
#include "http/resolve_target.h"
#include "http/responses.h"

namespace lumivo {

// The most of a file one piece of the archive holds.
inline constexpr std::size_t kArchivePiece = 1024 * 1024;
// Folders deeper than this below the archived one end the archive unfinished: a bound
// on the walk's memory whatever the folder holds.
inline constexpr int kArchiveDepth = 64;

// The archive of folder, its entries under one top folder named top (UTF-8). Links
// that lead out of the web root (folder.root) or back into a folder being walked are
// not followed. Nothing when the folder cannot be read. A file that cannot be opened
// or shrinks while it is read ends the body unfinished.
std::shared_ptr<BodySource> FolderArchive(const LocalPath& folder, const Text& top);

// The archive's name for a folder that lists no name of its own: the web root's, when it has none.
inline constexpr char kRootArchiveName[] = "files";

// The name (UTF-8, without ".zip") of the archive of the folder that folder resolves to:
// its last segment, the web root's own name for "/", kRootArchiveName for a drive's root.
Text ArchiveTitle(const ResolvedTarget& folder);

// The archive of a resolved folder, made while it is sent, as an attachment named after
// it; the server error when the folder cannot be read.
Answer ArchiveAnswer(const ResponseTexts& texts, const HttpRequest& request, const ResolvedTarget& folder);

}  // namespace lumivo
