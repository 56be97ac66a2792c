#include "http/saving.h"

#include <utility>

#include "base/gbk_convert.h"
#include "zip/folder_archive.h"

namespace lumivo {
namespace {

constexpr char kZipType[] = "application/zip";

// The last name of a path's text, separators at its end left out.
Text LastName(const Text& path, char separator) {
  std::size_t end = path.size();
  while (end > 0 && (path[end - 1] == separator || path[end - 1] == '/')) --end;
  std::size_t start = end;
  while (start > 0 && path[start - 1] != separator && path[start - 1] != '/') --start;
  return path.substr(start, end - start);
}

// A drive's root ("C:") names no folder of its own.
bool IsDriveName(const Text& name) { return name.size() == 2 && name[1] == ':'; }

}  // namespace

Text ArchiveTitle(const ResolvedTarget& folder) {
  if (folder.folderTarget != "/" && !folder.folderTarget.empty()) {
    return ArchiveName(LastName(folder.folderTarget, '/'));
  }
  const Text root = LastName(folder.path.root, kPathSeparator);
  if (root.empty() || IsDriveName(root)) return kRootArchiveName;
  return ArchiveName(GbkToUtf8(root));
}

Answer ArchiveAnswer(const ResponseTexts& texts, const HttpRequest& request, const ResolvedTarget& folder) {
  const Text title = ArchiveTitle(folder);
  std::shared_ptr<BodySource> archive = FolderArchive(folder.path, title);
  if (!archive) return ServerErrorAnswer(texts);
  return WithHeaderLine(StreamAnswer(texts, request, std::move(archive), kZipType), AttachmentLine(title + ".zip"));
}

Answer AsDownload(Answer answer, const ResolvedTarget& file) {
  const int status = answer.Status();
  if (status != 200 && status != 206) return answer;
  Text name = LastName(file.path.rest, kPathSeparator);
  if (file.path.encoding == NameEncoding::Ansi) name = GbkToUtf8(name);
  return WithHeaderLine(std::move(answer), AttachmentLine(ArchiveName(name)));
}

}  // namespace lumivo
