#pragma once
// The allocator's free memory: a long-running program that builds and drops
// large structures (a torrent list of many megabytes every few minutes)
// hands what the allocator keeps free back to the system.

#include <cstddef>

namespace corvane::platform {

// Returns to the system the memory the allocator holds free, where the
// platform's allocator can: glibc keeps freed small blocks (and the whole
// pages between them) for later use otherwise. Costs a walk over the free
// memory; never fails, never blocks on anything else.
void releaseFreeMemory();

// Hands the whole pages inside [start, start + bytes) back to the system
// while the memory stays allocated to the caller: what they held is lost
// (they read as zero or as before), and touching them again takes fresh
// pages. For memory kept for later reuse that holds nothing meanwhile.
// Never fails; does nothing for a range holding no whole page.
void releasePages(void* start, std::size_t bytes);

}  // namespace corvane::platform
