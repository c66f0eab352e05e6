/*
 * Turns the JSON events of a torrent list reply into snapshot records without building a document.
 * A stack of frames gives each open container a role, derived from its parent's role and current
 * key, and that role decides what scalars and closings mean. Members gather in one scratch entry,
 * which is stored when its object closes; texts go into one shared buffer, addressed by offset.
 * Events must arrive in document order, with finish() after the last one and reset() before
 * another reply.
 */
#include "webui/torrent_list_events.h"

#include <algorithm>
#include <cmath>
#include <utility>


namespace corvane {
// A progress below 1 never gives 1000: 0.9996 becomes floor(999.6) = 999.
double perMilleOfFraction(double progress) {
  if (!(progress > 0)) return 0;  // NaN too
  if (progress >= 1) return 1000;
  return std::min(999.0, std::floor(progress * 1000));
}

// The clock is held by reference like the shape, so it too must outlive the reader.
TorrentListEvents::TorrentListEvents(const ListShape& shape, const Clock& clock)
    : shape_(shape), clock_(clock) {}

void TorrentListEvents::reset() {
  frames_.clear();
  entry_ = Entry();
  documentRead_ = false;
  entriesStand_ = false;
  badEntry_ = false;
  result_.clear();
  resultSeen_ = false;
  voidEntries();
}

void TorrentListEvents::voidEntries() {
  count_ = 0;
  stored_.clear();
  text_.clear();
  // With this false, store() reads the clock anew, so the old start_ does no harm.
  timing_ = false;
  stopped_ = false;
}

void TorrentListEvents::beginObject() { open(true); }
void TorrentListEvents::beginArray() { open(false); }

void TorrentListEvents::open(bool isObject) {
  if (frames_.empty()) {
    // A top-level array gets Other, so documentRead_ stays false and finish() answers NotParsed.
    frames_.push_back({isObject ? Role::Top : Role::Other, 0, {}});
    return;
  }
  const Frame& parent = frames_.back();
  Role role = Role::Other;
  std::size_t depth = 0;
  switch (parent.role) {
    case Role::Top:
    case Role::OnPath:
      // With the path {"arguments", "torrents"}, the top frame has depth 0 and its "arguments"
      // object opens as OnPath with depth 1; an array under "torrents" there is the last step and
      // becomes Entries.
      if (parent.depth < shape_.path.size() && parent.key == shape_.path[parent.depth]) {
        if (parent.depth + 1 < shape_.path.size()) {
          if (isObject) {
            role = Role::OnPath;
            depth = parent.depth + 1;
          }
        } else if (!isObject) {
          // A repeated key: the last array standing is the list.
          role = Role::Entries;
          voidEntries();
          entriesStand_ = false;
          badEntry_ = false;
        }
      }
      break;
    case Role::Entries:
      role = isObject ? Role::Entry : Role::Stray;
      if (isObject) entry_ = Entry();
      break;
    case Role::Entry:
      if (!isObject && shape_.labelIsList && parent.key == shape_.labelKey) {
        role = Role::Labels;
        entry_.label.clear();
        entry_.labelSeen = false;
      }
      break;
    case Role::Labels:
      entry_.labelSeen = true;  // a first element that is no string: no label
      break;
    case Role::Stray:
    case Role::Other:
      break;
  }
  // Every container gets a frame, even one that does not matter, so that each closing pops its
  // own. The push may move the frames, so parent must not be used after it.
  frames_.push_back({role, depth, {}});
}

void TorrentListEvents::endContainer() {
  if (frames_.empty()) return;
  const Role role = frames_.back().role;
  frames_.pop_back();
  switch (role) {
    case Role::Top:
      documentRead_ = true;
      break;
    case Role::Entries:
      entriesStand_ = true;
      break;
    case Role::Entry:
      // Entries are counted on closing, so an abandoned one is never counted.
      ++count_;
      // This tests that a progress is present, not its value: 0 passes.
      if (entry_.hasName && entry_.progress) {
        store();
      } else {
        badEntry_ = true;
      }
      break;
    case Role::Stray:
      ++count_;
      badEntry_ = true;
      break;
    case Role::OnPath:
    case Role::Labels:
    case Role::Other:
      break;
  }
}

void TorrentListEvents::abandonContainer() {
  if (frames_.empty()) return;
  const Role role = frames_.back().role;
  frames_.pop_back();
  switch (role) {
    case Role::Entries:
    case Role::OnPath:
      // Everything reported inside is void: a list found there is no list.
      voidEntries();
      entriesStand_ = false;
      badEntry_ = false;
      break;
    // The label starts over, so the first element of a container tried in its place counts again.
    case Role::Labels:
      entry_.label.clear();
      entry_.labelSeen = false;
      break;
    case Role::Top:
    case Role::Entry:  // its slot may be filled by an object tried in its place
    case Role::Stray:
    case Role::Other:
      break;
  }
}

void TorrentListEvents::key(std::string_view text) {
  if (frames_.empty()) return;
  Frame& frame = frames_.back();
  if (frame.role == Role::Top || frame.role == Role::OnPath || frame.role == Role::Entry) {
    frame.key.assign(text);
  }
}

void TorrentListEvents::string(std::string_view text) { scalar(true, text, 0); }
void TorrentListEvents::number(double value) { scalar(false, {}, value); }
// NaN marks a value that is neither string nor number, so a progress of true clears the progress.
void TorrentListEvents::boolean(bool) { scalar(false, {}, std::nan("")); }
void TorrentListEvents::null() { scalar(false, {}, std::nan("")); }

// A later value of the same key replaces an earlier one, of whatever kind:
// a member of the wrong kind clears what it stands for.
void TorrentListEvents::scalar(bool isString, std::string_view text, double value) {
  if (frames_.empty()) return;
  const Frame& frame = frames_.back();
  const bool isNumber = !isString && !std::isnan(value);
  switch (frame.role) {
    case Role::Top:
      if (!shape_.resultKey.empty() && frame.key == shape_.resultKey) {
        resultSeen_ = isString;
        result_.assign(text);
      }
      return;
    case Role::Entries:
      ++count_;
      badEntry_ = true;
      return;
    case Role::Labels:
      // Only the first element can set the label: ["a", "b"] gives "a", and [5, "b"] gives none.
      if (!entry_.labelSeen && isString) entry_.label.assign(text);
      entry_.labelSeen = true;
      return;
    case Role::Entry:
      break;
    case Role::OnPath:
    case Role::Stray:
    case Role::Other:
      return;
  }
  const std::string& key = frame.key;
  if (key == shape_.nameKey) {
    entry_.hasName = isString;
    // The text is empty for a value that is no string, which clears an earlier name.
    entry_.name.assign(text);
  } else if (key == shape_.hashKey) {
    entry_.hash.assign(text);
  } else if (key == shape_.progressKey) {
    entry_.progress = isNumber ? std::optional<double>(value) : std::nullopt;
  } else if (key == shape_.completedKey) {
    entry_.completedAt = isNumber ? std::optional<double>(value > 0 ? value : 0) : std::nullopt;
  } else if (key == shape_.labelKey && !shape_.labelIsList) {
    entry_.label.assign(text);
  }
}

// Returns an offset rather than a view, because text_ may move as it grows.
std::size_t TorrentListEvents::keep(const std::string& text) {
  const std::size_t at = text_.size();
  text_ += text;
  return at;
}

void TorrentListEvents::store() {
  // count_ already includes this entry, so the 4,000,000th is still stored and the next is not.
  if (stopped_ || isOverBound()) return;
  if (!timing_) {
    timing_ = true;
    start_ = clock_();
  }
  Stored stored{};
  stored.hashAt = keep(entry_.hash);
  stored.hashSize = entry_.hash.size();
  stored.nameAt = keep(entry_.name);
  stored.nameSize = entry_.name.size();
  stored.labelAt = keep(entry_.label);
  stored.labelSize = entry_.label.size();
  stored.progress = perMilleOfFraction(*entry_.progress);
  stored.completedAt = entry_.completedAt;
  stored_.push_back(stored);
  // Checked after the push, so the entry that passes the limit stays: 10000 ms goes on, 10001
  // stops.
  if (elapsedMs(start_, clock_()) > listProcessingLimitMs) stopped_ = true;
}

ListReading TorrentListEvents::finish(TorrentSnapshot& snapshot) {
  if (!documentRead_) return {ListOutcome::NotParsed, 0};
  const bool resultStands =
      shape_.resultKey.empty() || (resultSeen_ && result_ == shape_.resultValue);
  if (!entriesStand_ || badEntry_ || !resultStands) return {ListOutcome::Malformed, 0};
  std::vector<TorrentInfo> records;
  records.reserve(stored_.size());
  // The records view text_ directly, so it must not change until the snapshot is made.
  const std::string_view text = text_;
  for (const Stored& s : stored_) {
    records.push_back(TorrentInfo{text.substr(s.nameAt, s.nameSize),
                                  text.substr(s.labelAt, s.labelSize), s.progress, s.completedAt,
                                  text.substr(s.hashAt, s.hashSize)});
  }
  // Assigned only after every check has passed. If storing stopped after 3 of 5 entries, 3 < 5
  // marks the snapshot cut; if it stopped on the last one, nothing was left out and it is not cut.
  snapshot = TorrentSnapshot(std::move(records), stored_.size() < count_);
  return {ListOutcome::Read, count_};
}

}  // namespace corvane
