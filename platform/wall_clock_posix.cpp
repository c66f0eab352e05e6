#include "platform/wall_clock.h"

#include <time.h>

namespace corvane::platform {

// localtime_r, unlike localtime, keeps no shared buffer that another
// thread could overwrite; tm_gmtoff carries the offset, daylight saving
// time included.
WallTime wallClockNow() {
  WallTime now;
  const time_t seconds = time(nullptr);
  now.utcSeconds = static_cast<std::int64_t>(seconds);
  struct tm local {};
  if (localtime_r(&seconds, &local) != nullptr) {
    now.utcOffsetSeconds = static_cast<std::int32_t>(local.tm_gmtoff);
  }
  return now;
}

}  // namespace corvane::platform
