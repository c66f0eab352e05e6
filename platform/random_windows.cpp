#include "platform/random.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which defines the types it uses.
#include <bcrypt.h>

#include <cstring>

namespace corvane::platform {

bool secureRandomBytes(std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return true;
  // One call takes at most a ULONG of bytes.
  constexpr std::size_t largestCall = 0x40000000;
  bool filled = true;
  for (std::size_t done = 0; done < size && filled;) {
    const std::size_t part = size - done < largestCall ? size - done : largestCall;
    const NTSTATUS status = BCryptGenRandom(nullptr, bytes + done, static_cast<ULONG>(part),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    filled = status >= 0;  // as BCRYPT_SUCCESS tests it
    done += part;
  }
  if (!filled) std::memset(bytes, 0, size);
  return filled;
}

}  // namespace corvane::platform
