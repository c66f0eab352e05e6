#include "platform/memory.h"

#include <malloc.h>

namespace corvane::platform {

void releaseFreeMemory() {
#if defined(__GLIBC__)
  // Releases free pages anywhere in the heap, not only at its top.
  malloc_trim(0);
#endif
}

}  // namespace corvane::platform
