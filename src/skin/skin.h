// The window's skin: the skin library and the 33 skin packages the executable
// carries, the library written next to the executable and loaded only when it holds
// the carried bytes (an installed Linux program takes the one its package
// installed), and the one attach call that puts a package's look on every window
// made after it.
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

// Loads the library the program carries from folder, never any other: a file of its
// name that is not exactly the carried library, or that another user could change, is
// removed and the carried bytes written in its place first (hidden). Null when that
// cannot be done (a folder of that name, a file that cannot be removed, a folder that
// cannot be written): the program then goes on without its skin rather than run a
// library someone else put there. Not cached: BindSkinEntryIn binds once.
SkinEntry LoadCarriedSkinLibrary(const Text& folder);

// A copy of package number (1 to kSkinCount); empty for any other number.
Bytes SkinPackage(int number);

// Calls entry once with a copy of package number, or with null and 0 when there
// is no such package, then the empty text and three zeros.
void CallSkinEntry(SkinEntry entry, int number);

// LoadCarriedSkinLibrary(folder), the first time only; later calls give what the
// first found. Null when the library cannot be used: the program then goes on
// without a skin, and on Linux one line on standard error names the library file
// and the entry point.
SkinEntry BindSkinEntryIn(const Text& folder);

// Like BindSkinEntryIn, for the library at path as it is, which need not bear
// kSkinLibraryName: one installed where only the system can write. The two share
// the one binding of the run.
SkinEntry BindSkinEntry(const Text& path);

// BindSkinEntryIn and CallSkinEntry in folder; nothing more when the library is
// not there to call.
void AttachSkinIn(const Text& folder, int number);
// Puts skin package number on the windows made from now on: AttachSkinIn the
// executable's folder, or, for an installed Linux program, the library its package
// installed (PackagedSkinLibrary), which is never written.
void AttachSkin(int number);

#ifndef _WIN32
// The library's name where the package installs it: not hidden, in a folder of its own.
extern const char kPackagedSkinLibraryName[];
// That folder under the program's prefix, as the build names it: on Debian
// "lib/x86_64-linux-gnu/lumivo" (the architecture's own), "lib/lumivo" elsewhere.
extern const char kPackagedSkinFolder[];
// Where the package puts the skin library of a program installed in programFolder:
// PREFIX/kPackagedSkinFolder/kPackagedSkinLibraryName for a program in PREFIX/bin or
// PREFIX/sbin, SkinLibraryPath(programFolder) for one in any other folder.
Text PackagedSkinLibrary(const Text& programFolder);
#endif

}  // namespace lumivo
