#include "app/torrent_link.h"

#include "util/ascii_case.h"

namespace corvane {

bool isTorrentLink(std::string_view text, bool acceptMagnet) {
  // A plain substring test: the link may go on after the extension
  // (".torrents", a query) and the text may hold words before it.
  if (containsIgnoringAsciiCase(text, ".torrent")) return true;
  return acceptMagnet && containsIgnoringAsciiCase(text, "magnet:?");
}

}  // namespace corvane
