#pragma once
// The resident memory of this process, for the benchmarks: what it holds
// now and the most it has held, as Linux reports them in /proc/self/status.
// Elsewhere the figures are not available.

#include <cstddef>
#include <optional>

namespace corvane::bench {

struct ResidentMemory {
  std::size_t currentBytes = 0;  // VmRSS
  std::size_t peakBytes = 0;     // VmHWM: the most since the start or the last `resetPeak`
};

// The figures now; none where the system does not report them.
std::optional<ResidentMemory> residentMemory();

// Starts the peak afresh from what is resident now. False where the system
// cannot; the peak then counts from the start of the process.
bool resetPeak();

}  // namespace corvane::bench
