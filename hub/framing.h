#pragma once
// Cutting NMDC text into the pieces that a separator ends.

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Calls `onPiece(std::string_view)` for every piece of `text` that is ended
// by `separator`, in order; text after the last separator is no piece, two
// separators in a row give an empty piece. Returns the position just after
// the last separator (0 when there is none). `separator` must not be empty.
template <typename OnPiece>
std::size_t forEachTerminated(std::string_view text, std::string_view separator, OnPiece&& onPiece) {
  std::size_t position = 0;
  // A one-byte separator (the common case: '|', which ends every message)
  // is searched as a byte, which the library does much faster than a string.
  const bool oneByte = separator.size() == 1;
  for (;;) {
    const std::size_t end =
        oneByte ? text.find(separator.front(), position) : text.find(separator, position);
    if (end == std::string_view::npos) return position;
    onPiece(text.substr(position, end - position));
    position = end + separator.size();
  }
}

// The pieces of `text` that are each ended by `separator`, as above:
// "a|b|" gives a and b, "a|b" gives a, "ab" gives nothing, "|" one empty piece.
std::vector<std::string> splitTerminated(std::string_view text, std::string_view separator);

}  // namespace corvane
