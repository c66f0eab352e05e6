#pragma once
// Reading the torrent list of an API that answers with JSON objects per
// torrent (qBittorrent's array, Transmission's "torrents"), as the JSON
// events of its reply arrive, into the same `TorrentSnapshot` the uTorrent
// list gives. What sets the APIs apart is a `ListShape`: where the array of
// entries lies and which member holds what. No document is built: each
// entry's few members are kept while it is read, then stored.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_events.h"
#include "platform/tick.h"
#include "webui/torrent_list.h"
#include "webui/torrent_snapshot.h"

namespace corvane {

// Where an API's list lies in its reply, and what its entries hold.
struct ListShape {
  // The keys leading from the top-level object to the array of entries,
  // each through an object ({"arguments", "torrents"}).
  std::vector<std::string_view> path;
  std::string_view hashKey;       // a string; optional
  std::string_view nameKey;       // a string; required
  std::string_view progressKey;   // a number from 0 to 1; required
  std::string_view completedKey;  // Unix seconds, 0 or less while unfinished; optional
  std::string_view labelKey;      // optional: a string, or see `labelIsList`
  // The label member is an array whose first element, when a string, is
  // the label (an empty array: no label).
  bool labelIsList = false;
  // When not empty: a top-level member that must stand as the string
  // `resultValue` for the list to count.
  std::string_view resultKey = {};
  std::string_view resultValue = {};
};

// Per mille of a progress given from 0 to 1: floor(progress x 1000),
// clamped to 0 to 1000 (NaN gives 0), so that 1000 is only ever complete.
double perMilleOfFraction(double progress);

class TorrentListEvents final : public JsonEvents {
 public:
  // `shape` must outlive the reader; the processing time limit
  // (`listProcessingLimitMs`) is counted by `clock` from the first entry.
  TorrentListEvents(const ListShape& shape, const Clock& clock);

  // Ready for another reply's events, keeping its memory.
  void reset();

  // After the last event: the list read, as `readTorrentList` tells it.
  // NotParsed when the top-level object did not close and stand; Malformed
  // when the array of entries is missing (or not an array), an element of
  // it is not an object holding a string name and a number progress, or
  // the result member does not stand with its value; otherwise Read with
  // `count` the entries of the array, and the contents of `snapshot`
  // replaced by their records: the hash when a non-empty string (else the
  // torrent is known by its name), the label when a string (else empty),
  // progress by `perMilleOfFraction`, completion time the completed member
  // when a number (0 when it is 0 or less), unknown when missing. Entries
  // stop being stored once the limit has passed (checked after each stored
  // one): the snapshot is then marked cut. On NotParsed and Malformed
  // `snapshot` is untouched.
  ListReading finish(TorrentSnapshot& snapshot);

  // True once the entries have passed `maxListTorrents` or their texts
  // `maxListTextBytes`: nothing more is stored, and the list is too large.
  bool isOverBound() const { return count_ > maxListTorrents || text_.size() > maxListTextBytes; }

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
  // What an open container is to the list.
  enum class Role {
    Top,       // the top-level object
    OnPath,    // an object on the way to the entries
    Entries,   // the array of entries
    Entry,     // one entry
    Labels,    // an entry's list of labels
    Stray,     // an element of the entries that is no object
    Other,     // anything else: its contents do not matter
  };
  struct Frame {
    Role role;
    std::size_t depth;  // along `shape_.path`, for Top and OnPath
    std::string key;    // the current member's key, in objects that matter
  };
  // The entry being read; its texts are copied, events' views being short-lived.
  struct Entry {
    std::string hash;
    std::string name;
    std::string label;
    bool hasName = false;
    std::optional<double> progress;
    std::optional<double> completedAt;
    bool labelSeen = false;  // in the list of labels, its first element came
  };
  // One stored record: its texts' places in `text_`.
  struct Stored {
    std::size_t hashAt, hashSize, nameAt, nameSize, labelAt, labelSize;
    double progress;
    std::optional<double> completedAt;
  };

  void open(bool isObject);
  // A scalar's arrival: `text` for a string, `value` for a number.
  void scalar(bool isString, std::string_view text, double value);
  void store();
  void voidEntries();
  std::size_t keep(const std::string& text);

  const ListShape& shape_;
  const Clock& clock_;
  std::vector<Frame> frames_;
  Entry entry_;
  bool documentRead_ = false;
  bool entriesStand_ = false;  // the array of entries closed and stands
  bool badEntry_ = false;
  std::string result_;
  bool resultSeen_ = false;
  std::size_t count_ = 0;       // entries of the array
  std::vector<Stored> stored_;  // in list order
  std::string text_;            // every stored record's texts
  bool timing_ = false;
  std::uint32_t start_ = 0;
  bool stopped_ = false;  // the time limit passed: later entries are counted only
};

}  // namespace corvane
