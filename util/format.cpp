#include "util/format.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace corvane {

std::string formatString(const char* format, ...) {
  if (format == nullptr) return std::string();
  // Start with room for 256 bytes; a longer text is formatted once more with
  // room for exactly the length the first attempt reported (growing the room
  // step by step would run over a long text once per step). The extra byte
  // holds the terminating zero of a text of exactly `capacity` bytes.
  for (std::size_t capacity = 256;;) {
    std::vector<char> buffer(capacity + 1, '\0');
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (written < 0) return std::string();  // an encoding error: nothing sensible to show
    if (static_cast<std::size_t>(written) <= capacity) return std::string(buffer.data());
    capacity = static_cast<std::size_t>(written);
  }
}

std::string framed(std::string_view before, std::string_view text, std::string_view after) {
  std::string out;
  out.reserve(before.size() + text.size() + after.size());
  out.append(before).append(text).append(after);
  return out;
}

}  // namespace corvane
