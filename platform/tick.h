#pragma once
// Time as corvane counts it: an unsigned 32-bit millisecond tick that wraps
// after about 49.7 days, and sleeping.

#include <cstdint>
#include <functional>

namespace corvane::platform {

// Milliseconds since some fixed moment (the system's start on Windows),
// wrapping at 2^32. Never blocks.
std::uint32_t tickCount();

// Blocks the calling thread for about `milliseconds`.
void sleepMs(std::uint32_t milliseconds);

}  // namespace corvane::platform

namespace corvane {

// A source of tick counts. Code that waits or times out takes one as a
// parameter, so that tests can drive time.
using Clock = std::function<std::uint32_t()>;

// Milliseconds from `start` to `now`, correct across one wrap of the tick.
inline std::uint32_t elapsedMs(std::uint32_t start, std::uint32_t now) {
  return now - start;
}

// Milliseconds from `now` until `duration` from `start` has passed: 0 once
// it has, at most `duration`. As correct across a wrap as `elapsedMs`.
inline std::uint32_t msLeft(std::uint32_t start, std::uint32_t now, std::uint32_t duration) {
  const std::uint32_t elapsed = elapsedMs(start, now);
  return elapsed >= duration ? 0 : duration - elapsed;
}

}  // namespace corvane
