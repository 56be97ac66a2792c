#include "window/skin.h"

#include "base/file_sys.h"
#include "window/skin_sys.h"

namespace lumivo {

Text SkinLibraryPath(const Text& folder) { return folder + kPathSeparator + kSkinLibraryName; }

void EnsureSkinLibraryIn(const Text& folder) {
  const Text path = SkinLibraryPath(folder);
  // A build without a library for this system carries none to write; an unknown folder
  // would put it at the top of the drive.
  if (SkinLibraryFile.size == 0 || folder.empty() || EntryExists(path)) return;
  WriteHiddenFile(path, SkinLibraryFile.data, SkinLibraryFile.size);
}

void EnsureSkinLibrary() { EnsureSkinLibraryIn(ExecutableFolder()); }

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

SkinEntry BindSkinEntry(const Text& path) {
  // Bound once per run: the library's look stays in use, so it is never unloaded.
  static const SkinEntry bound = LoadSkinEntry(path);
  return bound;
}

SkinEntry BindSkinEntryIn(const Text& folder) { return BindSkinEntry(SkinLibraryPath(folder)); }

void AttachSkinIn(const Text& folder, int number) {
  if (folder.empty()) return;
  EnsureSkinLibraryIn(folder);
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
