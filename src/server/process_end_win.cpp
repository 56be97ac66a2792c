// TerminateProcess rather than ExitProcess: ExitProcess sends every library its
// detach call after the other threads are gone, and a library taking a lock there
// that a vanished thread held (the heap's, the loader's) would wait for ever.
#include <windows.h>

#include "server/process_end.h"

namespace lumivo {

void EndProcessNow(int code) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  // Ending the current process does not come back; should it fail, the usual way.
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace lumivo
