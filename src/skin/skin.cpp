#include "skin/skin.h"

#include <functional>

#include "base/file_sys.h"
#include "skin/skin_sys.h"

namespace lumivo {

Text SkinLibraryPath(const Text& folder) { return folder + kPathSeparator + kSkinLibraryName; }

SkinEntry LoadCarriedSkinLibrary(const Text& folder) {
  const Text path = SkinLibraryPath(folder);
  // A build without a library for this system carries none to write; an unknown folder
  // would put it at the top of the drive.
  if (SkinLibraryFile.size == 0 || folder.empty()) {
    ReportNoSkin(path);
    return nullptr;
  }
  const SkinBytes& carried = SkinLibraryFile;
  SkinEntry entry = nullptr;
  LibraryCheck found = LoadVerifiedLibrary(path, carried.data, carried.size, entry);
  // Whatever else lies there (left by another user, an archive, a download) is never run.
  if (found == LibraryCheck::Differs && RemoveFile(path)) found = LibraryCheck::Missing;
  // Written anew, it is checked and loaded the same way: it may have been swapped meanwhile.
  if (found == LibraryCheck::Missing && WriteHiddenFile(path, carried.data, carried.size)) {
    found = LoadVerifiedLibrary(path, carried.data, carried.size, entry);
  }
  if (found != LibraryCheck::Loaded) {
    ReportNoSkin(path);
    return nullptr;
  }
  return entry;
}

Bytes SkinPackage(int number) {
  if (number < 1 || number > kSkinCount) return Bytes();
  const SkinBytes& package = SkinTable[number - 1];
  return Bytes(reinterpret_cast<const char*>(package.data), package.size);
}

void CallSkinEntry(SkinEntry entry, int number) {
  const Bytes copy = SkinPackage(number);
  const void* bytes = copy.empty() ? nullptr : copy.data();
  entry(bytes, static_cast<int>(copy.size()), "", 0, 0, 0);
}

namespace {

// Bound once per run, by the first of load's callers: the library's look stays in
// use, so it is never unloaded.
SkinEntry BindOnce(const std::function<SkinEntry()>& load) {
  static const SkinEntry bound = load();
  return bound;
}

}  // namespace

SkinEntry BindSkinEntry(const Text& path) {
  return BindOnce([&] { return LoadSkinEntry(path); });
}

SkinEntry BindSkinEntryIn(const Text& folder) {
  return BindOnce([&] { return LoadCarriedSkinLibrary(folder); });
}

void AttachSkinIn(const Text& folder, int number) {
  if (folder.empty()) return;
  if (SkinEntry entry = BindSkinEntryIn(folder)) CallSkinEntry(entry, number);
}

void AttachSkin(int number) {
  const Text installed = InstalledSkinLibrary();
  if (installed.empty()) {
    AttachSkinIn(ExecutableFolder(), number);
  } else if (SkinEntry entry = BindSkinEntry(installed)) {
    // The package brought the library: the system's folders are not the program's to write.
    CallSkinEntry(entry, number);
  }
}

}  // namespace lumivo
