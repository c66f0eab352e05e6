/*
 * Scans the kernel's status text for two figures and restarts the peak through a one-character
 * write, so a caller resets before the measured work and reads after it.
 */
#include "bench/process_memory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace corvane::bench {

std::optional<ResidentMemory> residentMemory() {
  std::ifstream status("/proc/self/status");
  if (!status) return std::nullopt;
  ResidentMemory memory;
  bool current = false;
  bool peak = false;
  std::string line;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string name;
    std::size_t kib = 0;
    // "VmRSS: 2048 kB" yields 2048, stored as 2097152 bytes; lines without a number second are
    // skipped.
    if (!(fields >> name >> kib)) continue;
    if (name == "VmRSS:") {
      memory.currentBytes = kib * 1024;
      current = true;
    } else if (name == "VmHWM:") {
      memory.peakBytes = kib * 1024;
      peak = true;
    }
  }
  if (!current || !peak) return std::nullopt;
  return memory;
}

bool resetPeak() {
  // Writing 5 resets the peak resident size (Linux 4.0 and later).
  std::ofstream clear("/proc/self/clear_refs");
  if (!clear) return false;
  clear << "5";
  // Pushes the buffered character out now, so that a refused write shows in the returned state.
  clear.flush();
  return static_cast<bool>(clear);
}

}  // namespace corvane::bench
