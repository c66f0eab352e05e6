#pragma once
// Finding the torrent link in a private message: the link is one word of
// the text, so words around it ("please add ... thanks") never reach the
// torrent client.

#include <string_view>

namespace corvane {

// The first word of `text` that holds ".torrent" anywhere, or, when
// `acceptMagnet`, that begins with "magnet:?"; both in any ASCII letter
// case (bytes from 0x80 up match only themselves). Words are the runs of
// bytes between ASCII white space (space, tab, line feed, vertical tab,
// form feed, carriage return); a word is taken whole, nothing trimmed from
// it. A view into `text`; empty when no word qualifies.
std::string_view findTorrentLink(std::string_view text, bool acceptMagnet);

}  // namespace corvane
