#include "base/free_memory.h"

#include <malloc.h>

namespace lumivo {

void ReturnFreeMemory() {
  malloc_trim(0);  // its result only says whether there was anything to give back
}

}  // namespace lumivo
