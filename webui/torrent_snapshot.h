#pragma once
// The torrents of one list fetch, as the refresh cycle compares them: the
// records in the order of what each torrent is known by, so that two lists
// are compared in one walk over both, with every text in one block the
// snapshot owns, so that a snapshot is two allocations whatever its length.

#include <cstddef>
#include <memory>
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

  // Bytes of the names, labels and hashes held.
  std::size_t textBytes() const { return text_.size(); }

  // Makes room for at least `records` records and `textBytes` bytes of
  // texts, for a `TorrentSnapshotBuilder` to build a list of that size in
  // without growing as it goes (growing holds the old block and the new
  // one at once). Throws std::bad_alloc when memory runs out (the snapshot
  // is then as it was).
  void reserve(std::size_t records, std::size_t textBytes);

  // Drops every record (the snapshot is then empty and not cut) but keeps
  // the memory they took, for a `TorrentSnapshotBuilder` to build the next
  // list in; its whole pages go back to the system until that build writes
  // to them again (`platform::releasePages`), so a snapshot kept for that
  // costs address space, not resident memory.
  void clearKeepingStorage();

  // The same hand-back in bounded steps, for a snapshot that holds no
  // records (cleared, or one given up on): the memory it holds counts as
  // one range, its records' room then its text's, and this hands back the
  // whole pages of the `bytes` from byte `from` of it and returns where it
  // stopped; once that is `storageBytes()` all of it is back.
  std::size_t releaseStorage(std::size_t from, std::size_t bytes);
  std::size_t storageBytes() const { return torrents_.capacity() * sizeof(TorrentInfo) + text_.capacity(); }

 private:
  friend class TorrentSnapshotBuilder;

  std::vector<TorrentInfo> torrents_;
  std::vector<char> text_;  // every name, label and hash, in the records' order
  bool cut_ = false;
};

// Builds a snapshot from list entries as they arrive, in the memory of an
// earlier snapshot: each text goes into the block when it arrives, a record
// when its entry is whole, and what turns out void (an entry, a list) is
// taken back from the end. Nothing is copied when the snapshot is made:
// the records are put in key order where they lie.
class TorrentSnapshotBuilder {
 public:
  // Where a text lies in the block being built.
  struct Text {
    std::size_t offset = 0;
    std::size_t size = 0;
  };

  // Builds in the memory `storage` holds; its records are dropped.
  explicit TorrentSnapshotBuilder(TorrentSnapshot storage = TorrentSnapshot());
  ~TorrentSnapshotBuilder();
  TorrentSnapshotBuilder(TorrentSnapshotBuilder&&) noexcept;
  TorrentSnapshotBuilder& operator=(TorrentSnapshotBuilder&&) noexcept;

  // Records and text bytes held so far.
  std::size_t recordCount() const { return list_.torrents_.size(); }
  std::size_t textBytes() const { return list_.text_.size(); }

  // Appends `text` to the block. Throws std::bad_alloc when memory runs
  // out (the block is then as it was).
  Text appendText(std::string_view text);

  // Appends a record whose texts were appended before; an empty `hash`
  // leaves it known by its name. Throws std::bad_alloc when memory runs
  // out (nothing is added then).
  void addRecord(Text name, Text label, double progress, std::optional<double> completedAt, Text hash);

  // Drops the records from index `records` on and the text from byte
  // `textBytes` on; the records kept must have their texts before it.
  void truncate(std::size_t records, std::size_t textBytes);

  // Drops the records before index `records` and the text before byte
  // `textBytes`; the records kept must have their texts after it.
  void dropFront(std::size_t records, std::size_t textBytes);

  // The snapshot of the records held, as `TorrentSnapshot(list, cut)`
  // makes it of them in the order they were added; the builder is left
  // empty, with no memory. Throws std::bad_alloc when memory runs out
  // (the builder is then empty too).
  TorrentSnapshot finish(bool cut);

  // The same in bounded steps, for a caller that must not be held for
  // the whole of a long list: `startFinish` takes the memory the steps
  // need (std::bad_alloc when there is none: the builder is then empty),
  // each `finishStep` does at most about `budget` units of work (a unit is
  // about one record's key read, compared or moved) and returns true once
  // the snapshot is made, which `takeFinished` then hands out as `finish`
  // does. Between the steps the builder takes nothing else but
  // `takeStorage`, which gives up the making.
  void startFinish(bool cut);
  bool finishStep(std::size_t budget);
  // The same, going on until `spent` reaches `budget` and adding the work
  // done to it, for a caller that shares one budget among several tasks.
  bool finishStep(std::size_t budget, std::size_t& spent);
  TorrentSnapshot takeFinished();

  // The memory, the records dropped: for a build that failed, so that the
  // next one reuses it.
  TorrentSnapshot takeStorage();

 private:
  struct OrderKey;
  struct KeyLess;
  struct Finishing;

  // Points the records at the block where it lies now, `from` where it lay.
  void rebase(const char* from);
  std::size_t permute(std::size_t budget);

  TorrentSnapshot list_;  // the records in the order added, texts in the block
  std::unique_ptr<Finishing> finishing_;  // while a snapshot is made in steps
};

}  // namespace corvane
