// How a client judges one download from the real file server: complete and
// byte-identical, the busy answer, visibly cut short, or wrong.
#pragma once

#include <cstdint>
#include <string>

#include "base/gbk_text.h"

namespace lumivo {

enum class Download {
  Complete,  // 200, the whole length announced, every byte the file's, then closed
  Busy,      // the connection-limit answer, whole
  NotFound,  // the not-found answer, whole
  Cut,       // 200 with fewer body bytes than announced, the body a prefix of the file
  NoAnswer,  // closed without a byte
  Wrong,     // anything else: never acceptable
};

// Judges what the server sent (everything up to its close) against the file's content.
Download Judge(const Bytes& received, const Bytes& content);

// The name of a judgement, for failure messages.
std::string NameOf(Download judgement);

}  // namespace lumivo
