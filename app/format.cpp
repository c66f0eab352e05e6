#include "app/format.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace corvane {

std::string formatString(const char* format, ...) {
  if (format == nullptr) return std::string();
  // Start with room for 256 bytes and double until the text fits; the extra
  // byte holds the terminating zero of a text of exactly `capacity` bytes.
  for (std::size_t capacity = 256;; capacity *= 2) {
    std::vector<char> buffer(capacity + 1, '\0');
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (written < 0) return std::string();  // an encoding error: nothing sensible to show
    if (static_cast<std::size_t>(written) <= capacity) return std::string(buffer.data());
  }
}

}  // namespace corvane
