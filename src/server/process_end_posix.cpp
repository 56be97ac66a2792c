/*
 * Ends the process through _exit, which runs no atexit handlers and flushes no stdio buffers.
 */
#include "server/process_end.h"

#include <unistd.h>

namespace lumivo {

void EndProcessNow(int code) {
  _exit(code);
}

}  // namespace lumivo
