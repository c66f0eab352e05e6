#pragma once
// The torrents of one list fetch, as the refresh cycle compares them.

#include <map>
#include <string>

namespace corvane {

// One torrent as the WebUI reports it.
struct TorrentInfo {
  std::string name;
  std::string label;     // may be empty
  double progress = 0;   // per mille; 1000 means complete
};

// Torrents by name, in ascending byte order of the name (unsigned bytes, a
// prefix first), one record per name; the key equals the record's `name`.
using TorrentSnapshot = std::map<std::string, TorrentInfo>;

}  // namespace corvane
