#include "base/free_memory.h"

namespace lumivo {

// The Windows heap gives blocks of this size back to the system as they are freed.
void ReturnFreeMemory() {}

}  // namespace lumivo
