#include "zip/folder_archive.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/gbk_convert.h"
#include "http/listing.h"
#include "http/resolve_target.h"
#include "http/saving.h"
#include "zip/real_location.h"
#include "zip/zip_writer.h"

namespace lumivo {
namespace {

constexpr char kZipType[] = "application/zip";

bool IsAscii(const Text& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The path of entry name (UTF-8 on Windows, bytes elsewhere) in folder; false when the
// folder's GBK part and a UTF-8 name cannot make one path.
bool ChildPath(const LocalPath& folder, const Text& name, LocalPath& child) {
  child = folder;
  if (folder.encoding == NameEncoding::Ansi && !IsAscii(name)) {
    if (!IsAscii(folder.rest)) return false;
    child.encoding = NameEncoding::Utf8;
  }
  child.rest += kPathSeparator;
  child.rest += name;
  return true;
}

// One folder being walked: its entries in the listing's order, and the next to take.
struct Frame {
  LocalPath path;
  SystemPathText real;
  Text prefix;  // its name in the archive, ending in "/"
  std::vector<FolderEntry> entries;
  std::size_t next = 0;
};

// The entries a listing of path shows, by name; false when it cannot be read.
bool ListedEntries(const LocalPath& path, std::vector<FolderEntry>& entries) {
  if (!ListFolder(path, entries)) return false;
  std::erase_if(entries, [](const FolderEntry& entry) { return !IsServableName(entry.name); });
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return NaturalLess(a.name, b.name); });
  return true;
}

class FolderArchiveSource : public BodySource {
 public:
  FolderArchiveSource(Frame top, SystemPathText root, std::int64_t modified)
      : root_(std::move(root)), topModified_(modified) {
    stack_.push_back(std::move(top));
  }

  bool Next(Bytes& piece) override {
    piece.clear();
    if (!started_) {
      started_ = true;
      piece = writer_.AddFolder(stack_.front().prefix, topModified_);
      return true;
    }
    if (file_.IsOpen()) return ContinueFile(piece);
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.next == top.entries.size()) {
        stack_.pop_back();
        continue;
      }
      const FolderEntry& entry = top.entries[top.next++];
      LocalPath path;
      if (!ChildPath(top.path, entry.name, path)) return false;
      const SystemPathText real = RealLocation(path);
      if (real.empty()) return false;  // gone since the folder was read
      if (!IsWithin(real, root_)) continue;  // a link out of the shared folder
      const Text name = top.prefix + SavedName(entry.name);
      if (entry.isFolder) {
        // A link back to a folder being walked would make the walk endless.
        if (IsBeingWalked(real)) continue;
        // Deeper than any real tree: the archive is cut rather than left short without a word.
        if (stack_.size() > static_cast<std::size_t>(kArchiveDepth)) return false;
        return EnterFolder(path, real, name + "/", entry.modified, piece);
      }
      if (!file_.Open(path)) return false;
      piece = writer_.StartFile(name, file_.Length(), file_.Modified().seconds);
      return true;
    }
    if (!finished_) {
      finished_ = true;
      piece = writer_.Finish();
    }
    return true;
  }

 private:
  bool ContinueFile(Bytes& piece) {
    if (file_.AtEnd()) {
      file_.Close();
      piece = writer_.EndFile();
      return true;
    }
    piece = file_.Read(kArchivePiece);
    // A file that shrank or failed: its recorded size and CRC would be wrong.
    if (piece.empty()) return false;
    writer_.AddData(piece.data(), piece.size());
    return true;
  }

  bool IsBeingWalked(const SystemPathText& real) const {
    return std::any_of(stack_.begin(), stack_.end(), [&real](const Frame& frame) { return frame.real == real; });
  }

  bool EnterFolder(const LocalPath& path, const SystemPathText& real, const Text& name, std::int64_t modified,
                   Bytes& piece) {
    Frame frame{path, real, name, {}, 0};
    if (!ListedEntries(path, frame.entries)) return false;
    stack_.push_back(std::move(frame));
    piece = writer_.AddFolder(name, modified);
    return true;
  }

  SystemPathText root_;
  std::int64_t topModified_;
  std::vector<Frame> stack_;
  ZipWriter writer_;
  ReadOnlyFile file_;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace

Text ArchiveTitle(const ResolvedTarget& folder) {
  if (folder.folderTarget != "/" && !folder.folderTarget.empty()) return SavedName(LastName(folder.folderTarget, '/'));
  const Text root = LastName(folder.path.root, kPathSeparator);
  // A drive's root ("C:") names no folder of its own.
  if (root.empty() || (root.size() == 2 && root[1] == ':')) return kRootArchiveName;
  return SavedName(GbkToUtf8(root));
}

Answer ArchiveAnswer(const ResponseTexts& texts, const HttpRequest& request, const ResolvedTarget& folder) {
  const Text title = ArchiveTitle(folder);
  std::shared_ptr<BodySource> archive = FolderArchive(folder.path, title);
  if (!archive) return ServerErrorAnswer(texts);
  return WithHeaderLine(StreamAnswer(texts, request, std::move(archive), kZipType), AttachmentLine(title + ".zip"));
}

std::shared_ptr<BodySource> FolderArchive(const LocalPath& folder, const Text& top) {
  const SystemPathText root = RealLocation(LocalPath{folder.root, Text(), folder.encoding});
  const SystemPathText real = RealLocation(folder);
  if (root.empty() || real.empty() || !IsWithin(real, root)) return nullptr;
  Frame frame{folder, real, SavedName(top) + "/", {}, 0};
  if (!ListedEntries(folder, frame.entries)) return nullptr;
  FileTime stamp;
  if (!FolderStamp(folder, stamp)) stamp = FileTime();
  return std::make_shared<FolderArchiveSource>(std::move(frame), root, stamp.seconds);
}

}  // namespace lumivo
