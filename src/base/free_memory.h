// Giving memory that is free again back to the system at once, after a large
// short-lived allocation (a folder's listing page) has been freed.
#pragma once

namespace lumivo {

// Returns the allocator's free memory to the system where it keeps it (glibc keeps
// freed large blocks in its arenas); nothing to do where the system's heap does it.
void ReturnFreeMemory();

}  // namespace lumivo
