#pragma once
// The one way a fuzz target reports a broken promise of the code under test:
// it names the promise and aborts, which libFuzzer and the corpus replay
// both report as a crash of that input.

#include <cstdio>
#include <cstdlib>

namespace corvane::fuzz {

// Aborts with `promise` on standard error unless `holds`.
inline void require(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

}  // namespace corvane::fuzz
