// Target resolution: the file, folder or redirect a request's target names under the
// web root, with the target decoded and confined to the root.
#pragma once

#include <optional>

#include "base/file_sys.h"
#include "base/gbk_text.h"
#include "http/request.h"

namespace lumivo {

// A decoded target placed under the web root.
struct TargetPath {
  LocalPath path;            // separators made kPathSeparator, runs of them made one
  bool namesFolder = false;  // the target ended in a separator
};

// Whether a decoded target may hold name as one segment: not "." or "..", no character
// Windows takes as a wildcard (* ? < > "), no name this system reserves, and no
// upload's part file.
bool IsServableName(const Text& name);

// The local path of a decoded target under webRoot, or nothing when the target could name
// anything outside it or more than one name: it must start with "/", and no segment may be
// "." or "..", hold a character Windows takes as a wildcard (* ? < > "), or be a name this
// system reserves.
std::optional<TargetPath> LocalPathFor(const Text& webRoot, const Text& decodedTarget);

// What a request target names.
enum class TargetKind {
  NotFound,  // nothing servable: no entry, not a regular file, outside the web root, or malformed
  Denied,    // there, but this user may not reach it: a folder on the way, or a folder's list
  File,      // a regular file: path and contentType are set
  Redirect,  // a folder named without its trailing "/": location is where to send the client
  Folder,    // a folder named with its trailing "/" that holds no index page: path is the folder
};

struct ResolvedTarget {
  TargetKind kind = TargetKind::NotFound;
  LocalPath path;     // File: the file to open
  Text contentType;   // File: its content type
  // Redirect: the target with "/" added and its query kept, a leading run of "/" made
  // one so that no browser reads it as another host; escaped when the answer is rendered.
  Text location;
  Text folderTarget;  // Folder: the decoded target naming it, from "/" to its trailing "/"
};

// What a "/"-ended folder target stands for.
enum class FolderTargets {
  IndexFirst,  // its index.htm or index.html, else the folder itself
  Itself,      // the folder, whatever pages it holds (its archive is of the folder)
};

// The file the request's target names under webRoot. The target is decoded and
// confined to the root; "/"-ended folder targets are taken as folders says. A "+" is
// first taken as itself, and as a space only when no entry has the name with "+". A
// redirect keeps the query.
ResolvedTarget ResolveTarget(const HttpRequest& request, const Text& webRoot,
                             FolderTargets folders = FolderTargets::IndexFirst);

}  // namespace lumivo
