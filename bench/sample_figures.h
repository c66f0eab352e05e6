#pragma once
// Figures of a set of samples, for the benchmarks' printouts.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace corvane::bench {

// The value at `fraction` (0 to 1) of the samples in ascending order: the
// nearest rank at or below; 0 for no samples.
inline double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[std::min(rank, values.size() - 1)];
}

// The upper median (the middle sample; of an even count, the upper one).
inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The largest sample; 0 for no samples.
inline double longest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

}  // namespace corvane::bench
