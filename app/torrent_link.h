#pragma once
// Which private messages count as a torrent link. The whole text is the
// link: nothing is cut off, trimmed or extracted.

#include <string_view>

namespace corvane {

// True when `text` holds ".torrent", or, when `acceptMagnet`, "magnet:?",
// anywhere and in any ASCII letter case (bytes from 0x80 up match only
// themselves).
bool isTorrentLink(std::string_view text, bool acceptMagnet);

}  // namespace corvane
