#pragma once
// The torrents of one list fetch, as the refresh cycle compares them: the
// records in name order, so that two lists are compared in one walk over
// both, with every name and label in one block of text the snapshot owns,
// so that a snapshot is two allocations whatever its length.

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
  std::string_view name;
  std::string_view label;  // may be empty
  double progress = 0;     // per mille; 1000 means complete
  // When the torrent completed, in seconds since 1970 (0 while it is not
  // complete); none when the WebUI did not say (an entry too short to carry
  // it, or not a number there).
  std::optional<double> completedAt = std::nullopt;
};

// The torrents of one list fetch.
class TorrentSnapshot {
 public:
  // No torrents, not cut.
  TorrentSnapshot() = default;

  // The torrents of `list`, given in list order with texts anywhere (they
  // are copied; what they point at may go once this returns): in ascending
  // byte order of the name (unsigned bytes, a prefix first), the last record
  // of a name standing for it alone. `cut` as `cut()` says.
  TorrentSnapshot(std::vector<TorrentInfo> list, bool cut);

  // Copies hold texts of their own; moves keep them where they are.
  TorrentSnapshot(const TorrentSnapshot& other);
  TorrentSnapshot& operator=(const TorrentSnapshot& other);
  TorrentSnapshot(TorrentSnapshot&& other) noexcept = default;
  TorrentSnapshot& operator=(TorrentSnapshot&& other) noexcept = default;

  // The records in name order, one per name.
  const std::vector<TorrentInfo>& torrents() const { return torrents_; }

  // True when the processing limit cut the list short: `torrents` then holds
  // only the entries read before the cut, and nothing is known of the rest.
  bool cut() const { return cut_; }

  // The memory the snapshot holds: its records and its text.
  std::size_t sizeInBytes() const;

 private:
  std::vector<TorrentInfo> torrents_;
  std::vector<char> text_;  // every name and label, in the records' order
  bool cut_ = false;
};

// Every record of `update` and, where `update` holds no record of its name,
// every record of `base`; not cut.
TorrentSnapshot overlay(const TorrentSnapshot& base, const TorrentSnapshot& update);

}  // namespace corvane
