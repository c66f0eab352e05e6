#pragma once
// Comparing, printing and building torrent records in test expectations.

#include <ostream>
#include <vector>

#include "webui/torrent_snapshot.h"

namespace corvane {

inline bool operator==(const TorrentInfo& a, const TorrentInfo& b) {
  return a.name == b.name && a.label == b.label && a.progress == b.progress &&
         a.completedAt == b.completedAt && a.hash == b.hash;
}

inline bool operator==(const TorrentSnapshot& a, const TorrentSnapshot& b) {
  return a.torrents() == b.torrents() && a.cut() == b.cut();
}

inline std::ostream& operator<<(std::ostream& os, const TorrentInfo& t) {
  os << "[" << t.name << " | " << t.label << " | " << t.progress;
  if (t.completedAt) os << " | completed " << *t.completedAt;
  if (!t.hash.empty()) os << " | hash " << t.hash;
  return os << "]";
}

inline std::ostream& operator<<(std::ostream& os, const TorrentSnapshot& s) {
  os << "{";
  for (const TorrentInfo& t : s.torrents()) os << t;
  return os << (s.cut() ? " cut}" : "}");
}

namespace test {

// A whole (not cut) snapshot of `records`, given in list order.
inline TorrentSnapshot snapshotOf(const std::vector<TorrentInfo>& records) {
  return TorrentSnapshot(records, false);
}

}  // namespace test
}  // namespace corvane
