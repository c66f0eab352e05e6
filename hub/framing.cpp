/*
 * Gathers separator-ended pieces into owned strings.
 */
#include "hub/framing.h"

namespace corvane {

std::vector<std::string> splitTerminated(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  // Copies each view, so the result may outlive `text`.
  forEachTerminated(text, separator, [&](std::string_view piece) { pieces.emplace_back(piece); });
  return pieces;
}

}  // namespace corvane
