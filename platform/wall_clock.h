#pragma once
// The date and time of day, for timestamps people read (the log file). The
// program's waits and time-outs never use it: they count the tick (tick.h),
// which a change of the system's clock does not move.

#include <cstdint>
#include <functional>

namespace corvane::platform {

// A moment as the system's clock tells it.
struct WallTime {
  // Seconds since 1970-01-01 00:00:00 UTC, leap seconds not counted.
  std::int64_t utcSeconds = 0;
  // Local time minus UTC at that moment, in seconds (3600 for UTC+01:00),
  // daylight saving time included.
  std::int32_t utcOffsetSeconds = 0;
};

// Now, in the system's time zone. Never blocks; when the system does not
// tell the offset, it is 0.
WallTime wallClockNow();

}  // namespace corvane::platform

namespace corvane {

// A source of wall-clock times: code that writes timestamps takes one as a
// parameter, so that tests can choose the moment.
using LocalTimeClock = std::function<platform::WallTime()>;

}  // namespace corvane
