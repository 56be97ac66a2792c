/*
 * Makes a file's 200 or 206 answer a download, named by its local path's last name, as UTF-8 when
 * the path is Ansi, then cleaned.
 */
#include "http/saving.h"

#include <utility>

#include "base/gbk_convert.h"
#include "base/utf8.h"

namespace lumivo {

Text SavedName(const Text& name) {
  Text out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = Utf8Length(name, i);
    // Each bad byte gets its own "_", as the walk then steps one byte.
    if (length == 0 || (length == 1 && name[i] == '\\')) {
      out += '_';
      ++i;
      continue;
    }
    out.append(name, i, length);
    i += length;
  }
  return out;
}

Text LastName(const Text& path, char separator) {
  std::size_t end = path.size();
  while (end > 0 && (path[end - 1] == separator || path[end - 1] == '/')) --end;
  std::size_t start = end;
  while (start > 0 && path[start - 1] != separator && path[start - 1] != '/') --start;
  return path.substr(start, end - start);
}

Answer AsDownload(Answer answer, const ResolvedTarget& file) {
  const int status = answer.Status();
  if (status != 200 && status != 206) return answer;
  Text name = LastName(file.path.rest, kPathSeparator);
  if (file.path.encoding == NameEncoding::Ansi) name = GbkToUtf8(name);
  return WithHeaderLine(std::move(answer), AttachmentLine(SavedName(name)));
}

}  // namespace lumivo
