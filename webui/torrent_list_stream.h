#pragma once
// The WebUI's torrent list read as its JSON text arrives: a consumer of the
// streaming reader's events (json/json_events.h) that builds the snapshot's
// records straight from them, with no document. What it makes of a text is
// exactly what `readTorrentList` (webui/torrent_list.h) makes of the same
// text: the same snapshot, outcome and count, the same processing limit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "json/json_events.h"
#include "platform/tick.h"
#include "webui/torrent_list.h"
#include "webui/torrent_snapshot.h"

namespace corvane {

class TorrentListStream final : public JsonEvents {
 public:
  // Builds in the memory of `storage` (its records are dropped). `clock`
  // times the processing limit as `readTorrentList` does, counted from the
  // opening of the "torrents" array as it arrives: it is read once there
  // and once after each stored entry. Every top-level "torrents" array is
  // timed so as it opens, also one a later one replaces or one that fails:
  // with a single one, the clock is read exactly where `readTorrentList`
  // reads it.
  explicit TorrentListStream(const Clock& clock, TorrentSnapshot storage = TorrentSnapshot());

  // True once a "torrents" array has passed `maxListTorrents` entries or
  // the texts kept have passed `maxListTextBytes`: nothing more is kept,
  // and the reading is to be given up as too large.
  bool isOverBound() const { return overBound_; }

  // For a document the reader has read (not for one that failed): Read
  // with `snapshot` replaced by the list, or Malformed with `snapshot`
  // untouched, as `readTorrentList` decides. The stream is spent then.
  ListReading finish(TorrentSnapshot& snapshot);

  // `finish` in bounded steps: `startFinish` decides the outcome, each
  // `finishStep` does at most about `budget` units of the work of putting
  // a list read in key order (`TorrentSnapshotBuilder::finishStep`) and
  // returns true once it is done, and `finished` then gives what `finish`
  // would have. Nothing else is called on the stream between them.
  void startFinish();
  bool finishStep(std::size_t budget);
  ListReading finished(TorrentSnapshot& snapshot);

  // The memory built in, for the next list to reuse: after `finish`, or
  // instead of it for a document that failed.
  TorrentSnapshot takeStorage() { return builder_.takeStorage(); }

  void beginObject() override;
  void beginArray() override;
  void endContainer() override;
  void abandonContainer() override;
  void key(std::string_view text) override;
  void string(std::string_view text) override;
  void number(double value) override;
  void boolean(bool value) override;
  void null() override;

 private:
  // What the value of the top-level "torrents" member that stands is.
  enum class Standing { None, List, NotList, Malformed };
  // What an open container at list or entry level is.
  enum class Open : std::uint8_t { Other, List, Entry };

  enum class Scalar { String, Number, Other };

  void scalar(Scalar kind, std::string_view text, double value);
  void entryField(std::size_t index, Scalar kind, std::string_view text, double value);
  void begin(bool array);
  void begun(bool array);
  void ended();
  void abandoned();
  void listStands();
  void entryEnds();
  void dropList();
  void keepText(TorrentSnapshotBuilder::Text& text, std::string_view bytes);

  Clock clock_;
  TorrentSnapshotBuilder builder_;
  bool overBound_ = false;
  bool noMemory_ = false;
  bool making_ = false;  // the snapshot of a list read is being made in steps

  std::size_t depth_ = 0;       // containers open
  bool torrentsSlot_ = false;   // a top-level "torrents" key waits for its value
  Open level2_ = Open::Other;   // the container open at depth 2
  Open level3_ = Open::Other;   // the container open at depth 3

  Standing standing_ = Standing::None;
  std::size_t standingCount_ = 0;
  bool standingCut_ = false;

  // The "torrents" array being read: its records and texts begin at these
  // places in the builder (those of the list standing before it lie
  // ahead of them).
  std::size_t listRecords_ = 0;
  std::size_t listText_ = 0;
  std::size_t listCount_ = 0;
  bool listMalformed_ = false;
  bool storing_ = false;  // entries are still stored: no cut, no bad entry
  std::uint32_t listStart_ = 0;

  // The entry being read, and whether a value now is one of its elements
  // (its array is the innermost one open).
  bool inEntry_ = false;
  std::size_t entryIndex_ = 0;  // elements standing so far
  std::size_t entryText_ = 0;
  bool nameIsText_ = false, progressIsNumber_ = false, labelIsText_ = false;
  TorrentSnapshotBuilder::Text name_, label_, hash_;
  double progress_ = 0;
  std::optional<double> completedAt_;
};

}  // namespace corvane
