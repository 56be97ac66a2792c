// Mapping a request's target to what it names under the web root.
#include "http/resolve_target.h"

#include "base/part_file_name.h"
#include "http/content_types.h"
#include "http/percent_encoding.h"

namespace lumivo {
namespace {

constexpr const char* kIndexNames[] = {"index.htm", "index.html"};

bool IsLeadByte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// text with a leading run of "/" made one, so that no browser reads it as the address
// of another host.
Text WithOneLeadingSlash(const Text& text) {
  std::size_t start = 0;
  while (start + 1 < text.size() && text[start] == '/' && text[start + 1] == '/') ++start;
  return text.substr(start);
}

// The characters Windows expands in a name lookup. None of them can stand in a
// Windows name; they are refused on every system, so that both answer alike.
bool HasWildcard(const Text& segment) { return segment.find_first_of("*?<>\"") != Text::npos; }

ResolvedTarget FileTarget(const LocalPath& path) {
  ResolvedTarget result;
  result.kind = TargetKind::File;
  result.path = path;
  // The root has no say: a "." in it is followed by a separator, which no row holds.
  result.contentType = ContentTypeOf(path.rest);
  return result;
}

ResolvedTarget DeniedTarget() {
  ResolvedTarget result;
  result.kind = TargetKind::Denied;
  return result;
}

// What a confined target names; nothing when no entry at all has its name.
std::optional<ResolvedTarget> EntryNamedBy(const TargetPath& target, const Text& decoded, const Text& redirectTo,
                                           FolderTargets folders) {
  if (target.namesFolder) {
    for (const char* index : kIndexNames) {
      if (folders != FolderTargets::IndexFirst) break;
      LocalPath candidate = target.path;
      candidate.rest += index;
      if (LookUp(candidate) == EntryKind::File) return FileTarget(candidate);
    }
    // Asked only once no default document was found, so that a served folder costs no more.
    LocalPath folder = target.path;
    folder.rest.pop_back();
    switch (LookUp(folder)) {
      case EntryKind::None:
        return std::nullopt;
      case EntryKind::Denied:
        return DeniedTarget();
      case EntryKind::Folder: {
        // A folder this user may not read says so, as one it may not reach does.
        if (!MayListFolder(folder)) return DeniedTarget();
        ResolvedTarget result;
        result.kind = TargetKind::Folder;
        result.path = folder;
        result.folderTarget = decoded;
        return result;
      }
      default:
        return ResolvedTarget{};
    }
  }
  switch (LookUp(target.path)) {
    case EntryKind::None:
      return std::nullopt;
    case EntryKind::Denied:
      return DeniedTarget();
    case EntryKind::File:
      return FileTarget(target.path);
    case EntryKind::Folder: {
      // Relative links inside the folder need its name to end in "/".
      ResolvedTarget result;
      result.kind = TargetKind::Redirect;
      result.location = WithOneLeadingSlash(redirectTo);
      return result;
    }
    default:
      return ResolvedTarget{};
  }
}

}  // namespace

bool IsServableName(const Text& name) {
  // A part file is an upload not yet whole: never a shared file, whatever its folder.
  return name != "." && name != ".." && !HasWildcard(name) && !IsReservedName(name) && !IsPartFileName(name);
}

std::optional<TargetPath> LocalPathFor(const Text& webRoot, const Text& decoded) {
  if (decoded.empty() || decoded[0] != '/') return std::nullopt;
  TargetPath result;
  result.path.root = webRoot;
  result.path.encoding = TargetEncoding(decoded);
  // GBK text is walked a character at a time so that a second byte 5C is never a separator.
  const bool characterWise = result.path.encoding == NameEncoding::Ansi;
  Text segment;
  bool refused = false;
  auto endSegment = [&] {
    if (segment.empty()) return;
    if (!IsServableName(segment)) refused = true;
    result.path.rest += kPathSeparator;
    result.path.rest += segment;
    segment.clear();
  };
  bool lastWasSeparator = false;
  for (std::size_t i = 0; i < decoded.size();) {
    std::size_t width = characterWise && IsLeadByte(decoded[i]) && i + 1 < decoded.size() ? 2 : 1;
    lastWasSeparator = width == 1 && IsTargetSeparator(decoded[i]);
    if (lastWasSeparator) {
      endSegment();
    } else {
      segment.append(decoded, i, width);
    }
    i += width;
  }
  endSegment();
  if (refused) return std::nullopt;
  if (lastWasSeparator) result.path.rest += kPathSeparator;
  result.namesFolder = lastWasSeparator;
  return result;
}

ResolvedTarget ResolveTarget(const HttpRequest& request, const Text& webRoot, FolderTargets folders) {
  if (!request.hasTarget) return {};
  const Text& targetPath = request.target;
  const Text redirectTo = targetPath + "/" + request.query;

  // Browsers send "+" as it stands: the name with "+" comes first. Links written for
  // servers that read "+" as a space still reach their file when no such name exists.
  const bool hasPlus = targetPath.find('+') != Text::npos;
  for (PlusSign plus : {PlusSign::Plus, PlusSign::Space}) {
    if (plus == PlusSign::Space && !hasPlus) break;
    // "/" is left as a folder target, so that it gets both default documents like any folder.
    const Text decoded = targetPath == "/" ? targetPath : UrlDecode(targetPath, plus);
    const std::optional<TargetPath> confined = LocalPathFor(webRoot, decoded);
    if (!confined) continue;
    if (std::optional<ResolvedTarget> named = EntryNamedBy(*confined, decoded, redirectTo, folders)) return *named;
  }
  return {};
}

}  // namespace lumivo
