// The file layer on Linux: names are bytes with "/" between folders (UTF-8 as the
// desktop writes them; the web root comes as GBK and is converted here), and a file
// is opened without blocking and kept only when fstat says it is a regular file.
#include "base/file_sys.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace lumivo {
namespace {

constexpr std::size_t kFirstLinkBuffer = 256;
constexpr std::size_t kLongestLink = 1 << 16;

constexpr std::size_t kRecodeChunk = 256;

// GB18030 writes every GBK character with GBK's bytes and every other one in four
// bytes, so that a folder of any name has a text (German "Öffentlich", Korean or
// emoji names alike). Its four-byte forms are two GBK-shaped pairs whose second
// bytes are digits: the engine's walk never finds "/", "\", "." or "?" inside them.
constexpr char kFolderTextEncoding[] = "GB18030";

// A path text the system calls can take whole: an embedded zero byte would cut it short.
bool IsUsablePath(const Text& path) { return !path.empty() && path.find('\0') == Text::npos; }

Text Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? Text(value) : Text();
}

// The path with symbolic links and dots resolved; empty when it does not exist.
Text RealPath(const Text& path) {
  char resolved[PATH_MAX];
  return IsUsablePath(path) && realpath(path.c_str(), resolved) ? Text(resolved) : Text();
}

// The value of key in a user-dirs.dirs file, as the desktop's shell reads it:
// KEY="$HOME/rest" or KEY="/absolute", backslash escaping the next character, the
// last line naming the key winning. Empty when no line names it in those forms.
Text UserDir(const Text& file, const Text& key, const Text& home) {
  std::ifstream in(file);
  Text found;
  std::string line;
  const Text start = key + "=\"";
  while (std::getline(in, line)) {
    if (line.compare(0, start.size(), start) != 0) continue;
    Text value;
    bool closed = false;
    for (std::size_t i = start.size(); i < line.size() && !closed; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value += line[++i];
      } else if (line[i] == '"') {
        closed = true;
      } else {
        value += line[i];
      }
    }
    if (!closed) continue;
    const Text homeVariable = "$HOME";
    if (value.compare(0, homeVariable.size(), homeVariable) == 0) {
      found = home + value.substr(homeVariable.size());
    } else if (!value.empty() && value[0] == '/') {
      found = value;
    }
  }
  return found;
}

// input in the encoding from as the encoding to, all of it or nothing: a name that
// converts only in part would name another file.
bool Recode(const char* to, const char* from, const std::string& input, std::string& output) {
  output.clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  bool ok = true;
  while (ok && inLeft > 0) {
    char chunk[kRecodeChunk];
    char* out = chunk;
    std::size_t outLeft = sizeof(chunk);
    const std::size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
    output.append(chunk, static_cast<std::size_t>(out - chunk));
    ok = result != static_cast<std::size_t>(-1) || errno == E2BIG;
  }
  iconv_close(cd);
  return ok;
}

// The whole path as the system names it; empty when the root is not GBK text.
std::string WholeSystemPath(const LocalPath& path) {
  const std::string root = SystemPath(path.root);
  if (root.empty() && !path.root.empty()) return std::string();
  return root + path.rest;
}

}  // namespace

const char kPathSeparator = '/';

NameEncoding TargetEncoding(const Text&) { return NameEncoding::Bytes; }

bool IsTargetSeparator(char c) { return c == '/'; }

bool IsReservedName(const Text&) { return false; }

SystemPathText SystemPath(const Text& gbkPath) {
  if (!HasNonAscii(gbkPath)) return gbkPath;
  std::string utf8;
  return Recode("UTF-8", kFolderTextEncoding, gbkPath, utf8) ? utf8 : std::string();
}

Text GbkFolderName(const SystemPathText& folder) {
  if (!HasNonAscii(folder)) return folder;
  Text gbk;
  // Two names that GBK writes alike would both come back as one of them.
  if (!Recode(kFolderTextEncoding, "UTF-8", folder, gbk) || SystemPath(gbk) != folder) return Text();
  return gbk;
}

EntryKind LookUp(const LocalPath& path) {
  const std::string whole = WholeSystemPath(path);
  if (!IsUsablePath(whole)) return EntryKind::None;
  struct stat info {};
  if (stat(whole.c_str(), &info) != 0) return errno == EACCES ? EntryKind::Denied : EntryKind::None;
  if (S_ISREG(info.st_mode)) return EntryKind::File;
  if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
  return EntryKind::Other;
}

bool MayListFolder(const LocalPath& folder) {
  const std::string whole = WholeSystemPath(folder);
  if (!IsUsablePath(whole)) return false;
  const int fd = open(whole.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool ListFolder(const LocalPath& path, std::vector<FolderEntry>& entries) {
  entries.clear();
  const std::string whole = WholeSystemPath(path);
  if (!IsUsablePath(whole)) return false;
  DIR* folder = opendir(whole.c_str());
  if (folder == nullptr) return false;
  struct stat program {};
  const bool knowsProgram = stat("/proc/self/exe", &program) == 0;
  const int descriptor = dirfd(folder);
  while (const dirent* entry = readdir(folder)) {
    const Text name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    struct stat info {};
    if (fstatat(descriptor, entry->d_name, &info, 0) != 0) continue;  // a dangling link, or gone meanwhile
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) continue;
    if (knowsProgram && info.st_dev == program.st_dev && info.st_ino == program.st_ino) continue;
    FolderEntry listed;
    listed.name = name;
    listed.isFolder = S_ISDIR(info.st_mode);
    listed.size = listed.isFolder ? 0 : static_cast<std::int64_t>(info.st_size);
    listed.modified = static_cast<std::int64_t>(info.st_mtime);
    entries.push_back(std::move(listed));
  }
  closedir(folder);
  return true;
}

bool FolderStamp(const LocalPath& folder, FileTime& stamp) {
  const std::string whole = WholeSystemPath(folder);
  struct stat info {};
  if (!IsUsablePath(whole) || stat(whole.c_str(), &info) != 0) return false;
  stamp = FileTime{static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int32_t>(info.st_mtim.tv_nsec)};
  return true;
}

Text LocalPathOfUri(const Text& host, const Text& path) { return host.empty() ? path : Text(); }

bool IsFolder(const Text& path) { return LookUp(LocalPath{path, ""}) == EntryKind::Folder; }

Text ExecutableFolder() {
  // readlink does not say whether it cut the name, so grow until it fits with room to spare.
  for (std::size_t size = kFirstLinkBuffer; size <= kLongestLink; size *= 2) {
    std::vector<char> buffer(size);
    ssize_t got = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (got < 0) return Text();
    if (static_cast<std::size_t>(got) < buffer.size()) {
      const std::string path(buffer.data(), static_cast<std::size_t>(got));
      const std::size_t slash = path.rfind('/');
      return slash == std::string::npos ? Text() : GbkFolderName(path.substr(0, slash));
    }
  }
  return Text();
}

Text SharingFolder() {
  const Text home = Environment("HOME");
  if (home.empty()) return Text();
  Text config = Environment("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') config = home + "/.config";
  Text folder = UserDir(config + "/user-dirs.dirs", "XDG_PUBLICSHARE_DIR", home);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Unset, the desktop's own tools fall back to the home folder: sharing that whole is never meant.
  const Text real = RealPath(folder);
  struct stat info {};
  if (real.empty() || real == RealPath(home) || stat(real.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return Text();
  }
  return GbkFolderName(folder);
}

bool IsSystemFolder(const Text& folder, const Text& home) {
  // Whether folder is tree or lies inside it.
  const auto within = [&folder](const Text& tree) {
    return !tree.empty() && folder.compare(0, tree.size(), tree) == 0 &&
           (folder.size() == tree.size() || folder[tree.size()] == '/');
  };
  static const char* const kSystemTrees[] = {"/usr", "/opt", "/bin", "/sbin", "/lib", "/lib32",
                                             "/lib64", "/libx32", "/etc", "/boot", "/snap"};
  if (folder == "/") return true;
  for (const char* tree : kSystemTrees) {
    if (within(tree)) return true;
  }
  return home.size() > 1 && within(home + "/.local");
}

bool ProgramIsInstalled() {
  return IsSystemFolder(ExecutableFolder(), GbkFolderName(RealPath(Environment("HOME"))));
}

Text DefaultWebRoot() {
  // A folder of its own that the user unpacked the program into is the site; the
  // folder of an installed program is not, even to root, who may write there.
  return ProgramIsInstalled() ? SharingFolder() : ExecutableFolder();
}

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(const LocalPath& path) {
  Close();
  denied_ = false;
  const std::string whole = WholeSystemPath(path);
  if (!IsUsablePath(whole)) return false;
  // O_NONBLOCK keeps a FIFO without a writer from holding the caller in open().
  int fd;
  do {
    fd = open(whole.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    denied_ = errno == EACCES;
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  handle_ = fd;
  length_ = static_cast<std::int64_t>(info.st_size);
  position_ = 0;
  modified_ = FileTime{static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int32_t>(info.st_mtim.tv_nsec)};
  return true;
}

bool ReadOnlyFile::Seek(std::int64_t offset) {
  if (!IsOpen() || offset < 0) return false;
  if (offset == position_) return true;  // already there: the descriptor moves only with Read
  if (lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) return false;
  position_ = offset;
  return true;
}

Bytes ReadOnlyFile::Read(std::size_t maximum) {
  if (!IsOpen() || AtEnd()) return Bytes();
  std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(maximum), length_ - position_));
  Bytes chunk(wanted, '\0');
  ssize_t got;
  do {
    got = read(static_cast<int>(handle_), chunk.data(), wanted);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return Bytes();
  chunk.resize(static_cast<std::size_t>(got));
  position_ += got;
  return chunk;
}

void ReadOnlyFile::Close() {
  if (!IsOpen()) return;
  close(static_cast<int>(handle_));  // nothing to do about a failed close of a read-only file
  handle_ = kNoHandle;
  length_ = 0;
  position_ = 0;
  modified_ = FileTime{};
}

}  // namespace lumivo
