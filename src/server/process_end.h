// The program's end once its window has gone: the whole process at once.
#pragma once

namespace lumivo {

// Ends the process with code, every thread in it at once, without exit routines:
// it waits for nothing and takes no lock, so a thread still running anywhere,
// holding whatever it holds, cannot keep the process alive.
[[noreturn]] void EndProcessNow(int code);

}  // namespace lumivo
