#include "app/torrent_link.h"

#include "util/ascii_case.h"

namespace corvane {
namespace {

constexpr std::string_view whiteSpace = " \t\n\v\f\r";
constexpr std::string_view magnetStart = "magnet:?";

bool beginsWithIgnoringAsciiCase(std::string_view word, std::string_view start) {
  return word.size() >= start.size() && equalsIgnoringAsciiCase(word.substr(0, start.size()), start);
}

}  // namespace

std::string_view findTorrentLink(std::string_view text, bool acceptMagnet) {
  std::size_t start = text.find_first_not_of(whiteSpace);
  while (start != std::string_view::npos) {
    const std::size_t end = text.find_first_of(whiteSpace, start);
    const std::string_view word =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // The extension may be followed by more of the link (".torrents", a
    // query), so it counts anywhere in the word; a magnet link is known by
    // its scheme alone.
    if (containsIgnoringAsciiCase(word, ".torrent")) return word;
    if (acceptMagnet && beginsWithIgnoringAsciiCase(word, magnetStart)) return word;
    if (end == std::string_view::npos) break;
    start = text.find_first_not_of(whiteSpace, end);
  }
  return std::string_view();
}

}  // namespace corvane
