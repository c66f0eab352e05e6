#pragma once
// The processor time this process has used, for the benchmarks and the
// tests that check a wait does not spin.

namespace corvane::platform {

// CPU time (user and system) used by this process so far, in seconds; 0
// when the system does not tell. Never blocks.
double processCpuSeconds();

}  // namespace corvane::platform
