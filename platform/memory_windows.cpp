#include "platform/memory.h"

#include <malloc.h>

namespace corvane::platform {

void releaseFreeMemory() { _heapmin(); }

}  // namespace corvane::platform
