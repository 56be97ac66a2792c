// Names of received files: the client's name made one that both systems can hold and
// the server would serve, the " (n)" variants that keep an existing file, and the
// hidden part files a file is written into until it has come whole.
#pragma once

#include "base/gbk_text.h"

namespace lumivo {

// The longest name a received file gets, in bytes: what Linux file systems take, and
// within Windows' 255 UTF-16 units for any UTF-8 or GBK text.
constexpr std::size_t kLongestUploadName = 255;

// The name a file the client calls clientName is saved under, the same on every
// system: its last component (after "/" or "\"), characters Windows forbids and
// control characters made "_", no leading dot, no trailing dot or space, no device
// name, at most kLongestUploadName bytes cut at a character with the extension kept;
// a made-up name when nothing is left. Never a name the server would refuse to serve.
Text SafeUploadName(const Text& clientName);

// name (a SafeUploadName) with " (n)" before its extension for n > 0, its stem cut so
// that the whole stays within kLongestUploadName bytes; name itself for n == 0.
Text NumberedName(const Text& name, int n);

// Whether name is a part file's: such names are never listed, served or received.
bool IsPartFileName(const Text& name);

// A fresh part file name (random, so that none is guessed or met twice).
Text NewPartFileName();

}  // namespace lumivo
