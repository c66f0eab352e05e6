#pragma once
// The allocator's free memory: a long-running program that builds and drops
// large structures (a torrent list of many megabytes every few minutes)
// hands what the allocator keeps free back to the system.

namespace corvane::platform {

// Returns to the system the memory the allocator holds free, where the
// platform's allocator can: glibc keeps freed small blocks (and the whole
// pages between them) for later use otherwise. Costs a walk over the free
// memory; never fails, never blocks on anything else.
void releaseFreeMemory();

}  // namespace corvane::platform
