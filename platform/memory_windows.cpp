#include "platform/memory.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <malloc.h>
#include <windows.h>

#include <cstdint>

namespace corvane::platform {

void releaseFreeMemory() { _heapmin(); }

void releasePages(void* start, std::size_t bytes) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const auto page = static_cast<std::uintptr_t>(info.dwPageSize);
  if (start == nullptr || page == 0) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(start);
  // Only the pages wholly inside: the heap's own bookkeeping may lie on
  // the partial pages at either end.
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t end = (begin + bytes) / page * page;
  if (end <= first) return;
  void* const pages = reinterpret_cast<void*>(first);
  // Their contents are no longer wanted; unlocking pages that are not
  // locked takes them out of the working set. Failures only miss a saving.
  if (VirtualAlloc(pages, end - first, MEM_RESET, PAGE_READWRITE) != nullptr) {
    VirtualUnlock(pages, end - first);
  }
}

}  // namespace corvane::platform
