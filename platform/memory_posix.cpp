#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace corvane::platform {

void releaseFreeMemory() {
#if defined(__GLIBC__)
  // Releases free pages anywhere in the heap, not only at its top.
  malloc_trim(0);
#endif
}

void releasePages(void* start, std::size_t bytes) {
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (start == nullptr || pageSize <= 0) return;
  const auto page = static_cast<std::uintptr_t>(pageSize);
  const auto begin = reinterpret_cast<std::uintptr_t>(start);
  // Only the pages wholly inside: the allocator's own bookkeeping may lie
  // on the partial pages at either end.
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t end = (begin + bytes) / page * page;
  if (end <= first) return;
  // Private anonymous pages read as zero afterwards; a failure leaves them
  // resident, which is only a missed saving.
  madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

}  // namespace corvane::platform
