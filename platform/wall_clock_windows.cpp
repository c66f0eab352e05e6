#include "platform/wall_clock.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace corvane::platform {
namespace {

// 100-nanosecond intervals between 1601-01-01 (the FILETIME epoch) and
// 1970-01-01.
constexpr std::int64_t fileTimeUnixEpoch = 116444736000000000LL;
constexpr std::int64_t fileTimeUnitsPerSecond = 10000000LL;

}  // namespace

// The bias Windows gives is UTC minus local time in minutes, with the
// daylight or standard part added as the zone's rules say is in force.
WallTime wallClockNow() {
  WallTime now;
  FILETIME fileTime{};
  GetSystemTimeAsFileTime(&fileTime);
  const std::int64_t units =
      (static_cast<std::int64_t>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
  now.utcSeconds = (units - fileTimeUnixEpoch) / fileTimeUnitsPerSecond;
  TIME_ZONE_INFORMATION zone{};
  const DWORD kind = GetTimeZoneInformation(&zone);
  if (kind != TIME_ZONE_ID_INVALID) {
    LONG bias = zone.Bias;
    if (kind == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
    if (kind == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
    now.utcOffsetSeconds = static_cast<std::int32_t>(-bias * 60);
  }
  return now;
}

}  // namespace corvane::platform
