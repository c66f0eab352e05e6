#pragma once
// The torrents of one list fetch, as the refresh cycle compares them: the
// records in the order of what each torrent is known by, so that two lists
// are compared in one walk over both, with every text in one block the
// snapshot owns, so that a snapshot is two allocations whatever its length.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane {

// One torrent as the WebUI reports it. In a snapshot its texts lie in the
// snapshot's own block and stay valid as long as the snapshot, moves
// included; a record made elsewhere points wherever its maker points it, at
// texts that must outlive the record.
struct TorrentInfo {
  std::string_view name;   // what is shown; two torrents may share it
  std::string_view label;  // may be empty
  double progress = 0;     // per mille; 1000 means complete
  // When the torrent completed, in seconds since 1970 (0 while it is not
  // complete); none when the WebUI did not say (an entry too short to carry
  // it, or not a number there).
  std::optional<double> completedAt = std::nullopt;
  // The torrent's hash as the WebUI gives it; empty when it gave none that
  // can be used, and the torrent is then known by its name.
  std::string_view hash = {};
};

// What a torrent is known by: its hash, or its name when it has no hash.
// A name never equals a hash, whatever their bytes: the two are apart.
struct TorrentKey {
  bool byName = false;
  std::string_view text;
};

// The key of `torrent`.
inline TorrentKey keyOf(const TorrentInfo& torrent) {
  return torrent.hash.empty() ? TorrentKey{true, torrent.name} : TorrentKey{false, torrent.hash};
}

// Key order: keys by hash first, in ascending byte order (unsigned bytes, a
// prefix first), then keys by name in the same order.
inline bool operator<(const TorrentKey& a, const TorrentKey& b) {
  return a.byName != b.byName ? b.byName : a.text < b.text;
}
inline bool operator==(const TorrentKey& a, const TorrentKey& b) {
  return a.byName == b.byName && a.text == b.text;
}
inline bool operator!=(const TorrentKey& a, const TorrentKey& b) { return !(a == b); }

// The order torrents are shown in: ascending byte order of the name, two of
// one name by their hashes (no hash first).
inline bool shownBefore(const TorrentInfo& a, const TorrentInfo& b) {
  return a.name != b.name ? a.name < b.name : a.hash < b.hash;
}

// The torrents of one list fetch.
class TorrentSnapshot {
 public:
  // No torrents, not cut.
  TorrentSnapshot() = default;

  // The torrents of `list`, given in list order with texts anywhere (they
  // are copied; what they point at may go once this returns): in key
  // order, the last record of a key standing for it alone (records given in
  // key order, one per key, stay as given). `cut` as `cut()` says.
  TorrentSnapshot(std::vector<TorrentInfo> list, bool cut);

  // Copies hold texts of their own; moves keep them where they are.
  TorrentSnapshot(const TorrentSnapshot& other);
  TorrentSnapshot& operator=(const TorrentSnapshot& other);
  TorrentSnapshot(TorrentSnapshot&& other) noexcept = default;
  TorrentSnapshot& operator=(TorrentSnapshot&& other) noexcept = default;

  // The records in key order, one per key.
  const std::vector<TorrentInfo>& torrents() const { return torrents_; }

  // True when the processing limit cut the list short: `torrents` then holds
  // only the entries read before the cut, and nothing is known of the rest.
  bool cut() const { return cut_; }

  // The memory the snapshot holds: its records and its text.
  std::size_t sizeInBytes() const;

 private:
  std::vector<TorrentInfo> torrents_;
  std::vector<char> text_;  // every name, label and hash, in the records' order
  bool cut_ = false;
};

}  // namespace corvane
