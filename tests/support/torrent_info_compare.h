#pragma once
// Comparing and printing torrent records in test expectations.

#include <ostream>

#include "webui/torrent_snapshot.h"

namespace corvane {

inline bool operator==(const TorrentInfo& a, const TorrentInfo& b) {
  return a.name == b.name && a.label == b.label && a.progress == b.progress;
}

inline std::ostream& operator<<(std::ostream& os, const TorrentInfo& t) {
  return os << "[" << t.name << " | " << t.label << " | " << t.progress << "]";
}

}  // namespace corvane
