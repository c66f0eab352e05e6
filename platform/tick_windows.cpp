#include "platform/tick.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace corvane::platform {

std::uint32_t tickCount() { return static_cast<std::uint32_t>(GetTickCount()); }

void sleepMs(std::uint32_t milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

}  // namespace corvane::platform
