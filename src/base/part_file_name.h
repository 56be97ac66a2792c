// The names of the hidden part files an upload is written into until it is whole:
// a fresh one for each upload, and the test that keeps every request from them.
#pragma once

#include "base/gbk_text.h"

namespace lumivo {

// Whether name is a part file's (any case): such names are never listed, served or received.
bool IsPartFileName(const Text& name);

// A fresh part file name (random, so that none is guessed or met twice).
Text NewPartFileName();

}  // namespace lumivo
