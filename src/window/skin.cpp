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

SkinEntry BindSkinEntryIn(const Text& folder) {
  // Bound once per run: the library's look stays in use, so it is never unloaded.
  static const SkinEntry bound = LoadSkinEntry(SkinLibraryPath(folder));
  return bound;
}

void AttachSkinIn(const Text& folder, int number) {
  if (folder.empty()) return;
  EnsureSkinLibraryIn(folder);
  if (SkinEntry entry = BindSkinEntryIn(folder)) CallSkinEntry(entry, number);
}

void AttachSkin(int number) { AttachSkinIn(ExecutableFolder(), number); }

}  // namespace lumivo
