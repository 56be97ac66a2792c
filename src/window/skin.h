// The window's skin: the skin library and the 33 skin packages the executable
// carries, the library written next to the executable when missing, and the one
// attach call that puts a package's look on every window made after it.
#pragma once

#include <cstddef>

#include "base/gbk_text.h"

namespace lumivo {

// The skin package the window is drawn in.
constexpr int kWindowSkin = 9;
// Packages are numbered 1 to kSkinCount.
constexpr int kSkinCount = 33;

// Bytes the executable carries, made by the build.
struct SkinBytes {
  const unsigned char* data;
  std::size_t size;
};
// Package n at index n - 1.
extern const SkinBytes SkinTable[kSkinCount];
// The skin library for this system, written out byte for byte.
extern const SkinBytes SkinLibraryFile;

// The library's file name: hidden by its leading dot on Linux, by its attribute on Windows.
extern const char kSkinLibraryName[];
// The one entry point of the library that is called.
constexpr char kSkinEntryName[] = "SkinAttachRes";
// SkinAttachRes(bytes, length, text, 0, 0, 0); the result is not looked at.
using SkinEntry = int (*)(const void* bytes, int length, const char* text, int, int, int);

// The library's path in folder: folder, separator, kSkinLibraryName.
Text SkinLibraryPath(const Text& folder);

// Writes the library into folder when no entry of its name is there; an existing
// file or folder of that name is left exactly as it is. Outcomes are not reported:
// a library that could not be written is found missing when it is loaded.
void EnsureSkinLibraryIn(const Text& folder);
// EnsureSkinLibraryIn the executable's folder.
void EnsureSkinLibrary();

// A copy of package number (1 to kSkinCount); empty for any other number.
Bytes SkinPackage(int number);

// Calls entry once with a copy of package number, or with null and 0 when there
// is no such package, then the empty text and three zeros.
void CallSkinEntry(SkinEntry entry, int number);

// Loads the library in folder by its full path and binds SkinAttachRes, the first
// time only; later calls give what the first found. Null when the library cannot
// be loaded or bound: the program then goes on without a skin, and on Linux one
// line on standard error names the library file and the entry point.
SkinEntry BindSkinEntryIn(const Text& folder);

// EnsureSkinLibraryIn, BindSkinEntryIn and CallSkinEntry in folder; nothing
// more when the library is not there to call.
void AttachSkinIn(const Text& folder, int number);
// Puts skin package number on the windows made from now on: AttachSkinIn the executable's folder.
void AttachSkin(int number);

}  // namespace lumivo
