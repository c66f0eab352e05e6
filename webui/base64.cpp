#include "webui/base64.h"

namespace corvane {

std::string base64Encode(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    // Missing bytes of the last group count as zero.
    const unsigned b0 = static_cast<unsigned char>(bytes[i]);
    const unsigned b1 = n > 1 ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
    const unsigned b2 = n > 2 ? static_cast<unsigned char>(bytes[i + 2]) : 0u;
    const unsigned digits[4] = {b0 >> 2, ((b0 & 0x03u) << 4) | (b1 >> 4),
                                ((b1 & 0x0Fu) << 2) | (b2 >> 6), b2 & 0x3Fu};
    for (std::size_t d = 0; d < 4; ++d) text.push_back(d <= n ? base64Alphabet[digits[d]] : '=');
  }
  return text;
}

}  // namespace corvane
