#include "webui/torrent_list_stream.h"

#include <cstdint>
#include <exception>
#include <utility>

namespace corvane {
namespace {

// Where the values of a list reply lie: the top-level object is depth 1,
// the "torrents" array depth 2, an entry depth 3.
constexpr std::size_t topLevel = 1;
constexpr std::size_t listLevel = 2;
constexpr std::size_t entryLevel = 3;

// The elements of an entry that are kept, one bit each.
constexpr std::size_t fieldBits = 32;
constexpr std::uint32_t keptFields = 1u << entryHashIndex | 1u << entryNameIndex | 1u << entryProgressIndex |
                                     1u << entryLabelIndex | 1u << entryCompletedIndex;
static_assert(entryCompletedIndex < fieldBits, "every kept element has its bit");

}  // namespace

TorrentListStream::TorrentListStream(const Clock& clock, TorrentSnapshot storage)
    : clock_(clock), builder_(std::move(storage)) {}

void TorrentListStream::beginObject() { begin(false); }
void TorrentListStream::beginArray() { begin(true); }

void TorrentListStream::begin(bool array) {
  begun(array);
  inEntry_ = depth_ == entryLevel && level2_ == Open::List && level3_ == Open::Entry;
}

void TorrentListStream::begun(bool array) {
  const std::size_t outer = depth_++;
  if (outer == topLevel) {
    level2_ = torrentsSlot_ && array ? Open::List : Open::Other;
    if (level2_ != Open::List) return;
    // Records and texts of a list standing before this one stay ahead of
    // its own until one of the two is void.
    listRecords_ = builder_.recordCount();
    listText_ = builder_.textBytes();
    listCount_ = 0;
    listMalformed_ = false;
    storing_ = !overBound_ && !noMemory_;
    listStart_ = clock_();
  } else if (outer == listLevel && level2_ == Open::List) {
    level3_ = array ? Open::Entry : Open::Other;
    if (level3_ != Open::Entry) return;
    entryIndex_ = 0;
    entryText_ = builder_.textBytes();
    nameIsText_ = progressIsNumber_ = labelIsText_ = false;
    name_ = label_ = hash_ = TorrentSnapshotBuilder::Text();
    progress_ = 0;
    completedAt_.reset();
  }
}

void TorrentListStream::endContainer() {
  ended();
  inEntry_ = depth_ == entryLevel && level2_ == Open::List && level3_ == Open::Entry;
}

void TorrentListStream::ended() {
  const std::size_t closed = depth_--;
  if (closed == listLevel) {
    // The value of a top-level member stands.
    if (torrentsSlot_) {
      if (level2_ == Open::List) {
        listStands();
      } else {
        standing_ = Standing::NotList;
        builder_.truncate(0, 0);
      }
      torrentsSlot_ = false;
    }
    level2_ = Open::Other;
  } else if (closed == entryLevel && level2_ == Open::List) {
    if (level3_ == Open::Entry) {
      entryEnds();
    } else {
      // An element of another shape.
      ++listCount_;
      dropList();
    }
    level3_ = Open::Other;
  } else if (closed == entryLevel + 1 && level2_ == Open::List && level3_ == Open::Entry) {
    ++entryIndex_;  // an element of the entry that is itself a container
  }
}

void TorrentListStream::abandonContainer() {
  abandoned();
  inEntry_ = depth_ == entryLevel && level2_ == Open::List && level3_ == Open::Entry;
}

void TorrentListStream::abandoned() {
  const std::size_t failed = depth_--;
  if (failed == listLevel) {
    // Void, and the slot open again: what stood before still stands.
    if (level2_ == Open::List) builder_.truncate(listRecords_, listText_);
    level2_ = Open::Other;
  } else if (failed == entryLevel && level2_ == Open::List) {
    if (level3_ == Open::Entry) builder_.truncate(builder_.recordCount(), entryText_);
    level3_ = Open::Other;
  }
}

void TorrentListStream::key(std::string_view text) {
  if (depth_ == topLevel) torrentsSlot_ = text == "torrents";
}

// Most values are elements of an entry, and most of those are fields the
// list does not keep: one bit per element says whether it is one.
void TorrentListStream::string(std::string_view text) {
  if (!inEntry_) {
    scalar(Scalar::String, text, 0);
    return;
  }
  const std::size_t index = entryIndex_++;
  if (index >= fieldBits || (keptFields >> index & 1) == 0) return;
  entryField(index, Scalar::String, text, 0);
}

void TorrentListStream::number(double value) {
  if (!inEntry_) {
    scalar(Scalar::Number, std::string_view(), value);
    return;
  }
  const std::size_t index = entryIndex_++;
  if (index >= fieldBits || (keptFields >> index & 1) == 0) return;
  entryField(index, Scalar::Number, std::string_view(), value);
}

void TorrentListStream::boolean(bool) { scalar(Scalar::Other, std::string_view(), 0); }
void TorrentListStream::null() { scalar(Scalar::Other, std::string_view(), 0); }

void TorrentListStream::scalar(Scalar kind, std::string_view text, double value) {
  if (depth_ == topLevel) {
    if (torrentsSlot_) {
      standing_ = Standing::NotList;
      builder_.truncate(0, 0);
      torrentsSlot_ = false;
    }
    return;
  }
  if (level2_ != Open::List) return;
  if (depth_ == listLevel) {
    ++listCount_;
    dropList();
    return;
  }
  if (depth_ != entryLevel || level3_ != Open::Entry) return;
  entryField(entryIndex_++, kind, text, value);
}

void TorrentListStream::entryField(std::size_t index, Scalar kind, std::string_view text, double value) {
  switch (index) {
    case entryHashIndex:
      // An empty hash leaves the torrent known by its name.
      if (kind == Scalar::String && !text.empty()) keepText(hash_, text);
      break;
    case entryNameIndex:
      nameIsText_ = kind == Scalar::String;
      if (nameIsText_) keepText(name_, text);
      break;
    case entryProgressIndex:
      progressIsNumber_ = kind == Scalar::Number;
      progress_ = value;
      break;
    case entryLabelIndex:
      labelIsText_ = kind == Scalar::String;
      if (labelIsText_) keepText(label_, text);
      break;
    case entryCompletedIndex:
      if (kind == Scalar::Number) completedAt_ = value;
      break;
    default:
      break;
  }
}

void TorrentListStream::keepText(TorrentSnapshotBuilder::Text& text, std::string_view bytes) {
  if (!storing_) return;
  if (builder_.textBytes() - listText_ + bytes.size() > maxListTextBytes) {
    overBound_ = true;
    storing_ = false;
    return;
  }
  try {
    text = builder_.appendText(bytes);
  } catch (const std::exception&) {
    noMemory_ = true;
    storing_ = false;
  }
}

void TorrentListStream::entryEnds() {
  if (++listCount_ > maxListTorrents) {
    overBound_ = true;
    storing_ = false;
  }
  const bool shaped = entryIndex_ >= minEntrySize && nameIsText_ && progressIsNumber_ && labelIsText_;
  if (!shaped) {
    dropList();
    return;
  }
  if (!storing_) {
    builder_.truncate(builder_.recordCount(), entryText_);
    return;
  }
  try {
    builder_.addRecord(name_, label_, progress_, completedAt_, hash_);
  } catch (const std::exception&) {
    noMemory_ = true;
    storing_ = false;
    return;
  }
  // Past the limit the entry just stored stays and the rest are only
  // checked for their shape.
  if (elapsedMs(listStart_, clock_()) > listProcessingLimitMs) storing_ = false;
}

// A list with an element that is no torrent entry is malformed as a whole:
// nothing of it is kept.
void TorrentListStream::dropList() {
  listMalformed_ = true;
  storing_ = false;
  builder_.truncate(listRecords_, listText_);
}

void TorrentListStream::listStands() {
  if (listMalformed_) {
    standing_ = Standing::Malformed;
    builder_.truncate(0, 0);
    return;
  }
  const std::size_t stored = builder_.recordCount() - listRecords_;
  builder_.dropFront(listRecords_, listText_);
  standing_ = Standing::List;
  standingCount_ = listCount_;
  standingCut_ = stored < listCount_;
}

ListReading TorrentListStream::finish(TorrentSnapshot& snapshot) {
  startFinish();
  while (!finishStep(SIZE_MAX)) {
  }
  return finished(snapshot);
}

void TorrentListStream::startFinish() {
  if (noMemory_ || standing_ != Standing::List) return;
  try {
    builder_.startFinish(standingCut_);
    making_ = true;
  } catch (const std::exception&) {
    // No memory to sort the records: the list is malformed for want of it.
    noMemory_ = true;
  }
}

bool TorrentListStream::finishStep(std::size_t budget) { return !making_ || builder_.finishStep(budget); }

ListReading TorrentListStream::finished(TorrentSnapshot& snapshot) {
  if (!making_) return {ListOutcome::Malformed, 0};
  making_ = false;
  snapshot = builder_.takeFinished();
  return {ListOutcome::Read, standingCount_};
}

}  // namespace corvane
