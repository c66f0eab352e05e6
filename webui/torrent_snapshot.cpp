#include "webui/torrent_snapshot.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/memory.h"
#include "util/stepped_sort.h"

namespace corvane {
namespace {

// How many moves ahead of the permutation of the records the records it
// reaches are asked for from memory.
constexpr std::size_t prefetchMoves = 8;

// The text block a build starts with when the storage it reuses has none.
constexpr std::size_t minTextBlockBytes = 4096;

// Bytes of `text` from `offset`, eight of them zero-padded, as a number that
// orders like them (string_view compares bytes as unsigned values).
std::uint64_t wordAt(std::string_view text, std::size_t offset) {
  std::uint64_t word = 0;
  if (offset + 8 <= text.size()) {
    unsigned char bytes[8];
    std::memcpy(bytes, text.data() + offset, 8);
    for (const unsigned char byte : bytes) word = (word << 8) | byte;
    return word;
  }
  for (std::size_t i = offset; i < offset + 8; ++i) {
    word = (word << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  }
  return word;
}

}  // namespace

// A record's place in the key order as the sort sees it: the key's first
// sixteen bytes as numbers that order like them, read once from the record
// in list order, so that almost every comparison is two numbers and the
// scattered texts are read only where those agree. The list's bounds
// (webui/torrent_list_stream.h) keep lists far below 2^32 entries.
struct TorrentSnapshotBuilder::OrderKey {
  // Made without writing: the keys of a long list are written where they
  // are read, in the steps, not all at once when their room is taken.
  OrderKey() {}
  OrderKey(std::uint64_t first, std::uint64_t second, std::uint32_t index, bool byName)
      : first(first), second(second), index(index), byName(byName) {}
  std::uint64_t first;
  std::uint64_t second;
  std::uint32_t index;  // in the list
  bool byName;
};

// Key order, and list order among records of one key.
struct TorrentSnapshotBuilder::KeyLess {
  const TorrentInfo* records;
  bool operator()(const OrderKey& a, const OrderKey& b) const {
    if (a.byName != b.byName) return b.byName;
    if (a.first != b.first) return a.first < b.first;
    if (a.second != b.second) return a.second < b.second;
    const std::string_view left = keyOf(records[a.index]).text;
    const std::string_view right = keyOf(records[b.index]).text;
    if (left != right) return left < right;
    return a.index < b.index;
  }
};

// A snapshot being made in steps: the records' keys, sorted; then where
// each place in key order takes its record from (the records that stand,
// then the superseded ones, which the end drops); then the records moved
// along the cycles of that permutation.
struct TorrentSnapshotBuilder::Finishing {
  enum class Phase { Keys, Sort, Pick, Permute, Done };
  Phase phase = Phase::Keys;
  bool cut = false;
  std::size_t at = 0;  // records done in the current phase
  std::vector<OrderKey> keys;
  std::vector<OrderKey> scratch;
  std::unique_ptr<SteppedSort<OrderKey, KeyLess>> sort;
  // An index made without writing, as the keys are.
  struct Index {
    Index() {}
    Index(std::uint32_t value) : value(value) {}
    operator std::uint32_t() const { return value; }
    std::uint32_t value;
  };
  std::vector<Index> from;
  std::size_t kept = 0;
  std::size_t dropped = 0;  // superseded ones placed, from the end
  // The cycle being followed: its first record, held aside, and where the
  // walk stands in it.
  bool inCycle = false;
  TorrentInfo first;
  std::size_t cycleAt = 0;
};

TorrentSnapshot::TorrentSnapshot(std::vector<TorrentInfo> list, bool cut) {
  // One way to make a snapshot: the builder's.
  std::size_t textBytes = 0;
  for (const TorrentInfo& record : list) textBytes += record.name.size() + record.label.size() + record.hash.size();
  TorrentSnapshot storage;
  storage.reserve(list.size(), textBytes);
  TorrentSnapshotBuilder builder(std::move(storage));
  for (const TorrentInfo& record : list) {
    const TorrentSnapshotBuilder::Text name = builder.appendText(record.name);
    const TorrentSnapshotBuilder::Text label = builder.appendText(record.label);
    const TorrentSnapshotBuilder::Text hash = builder.appendText(record.hash);
    builder.addRecord(name, label, record.progress, record.completedAt, hash);
  }
  list = std::vector<TorrentInfo>();
  *this = builder.finish(cut);
}

TorrentSnapshot::TorrentSnapshot(const TorrentSnapshot& other)
    : torrents_(other.torrents_), text_(other.text_), cut_(other.cut_) {
  // The texts now lie in this snapshot's block, at the same offsets.
  const char* const from = other.text_.data();
  char* const to = text_.data();
  const auto rebase = [&](std::string_view text) {
    return text.empty() ? std::string_view() : std::string_view(to + (text.data() - from), text.size());
  };
  for (TorrentInfo& record : torrents_) {
    record.name = rebase(record.name);
    record.label = rebase(record.label);
    record.hash = rebase(record.hash);
  }
}

TorrentSnapshot& TorrentSnapshot::operator=(const TorrentSnapshot& other) {
  if (this != &other) *this = TorrentSnapshot(other);
  return *this;
}

std::size_t TorrentSnapshot::sizeInBytes() const { return storageBytes(); }

void TorrentSnapshot::reserve(std::size_t records, std::size_t textBytes) {
  torrents_.reserve(records);
  text_.reserve(textBytes);
}

void TorrentSnapshot::clearKeepingStorage() {
  torrents_.clear();
  text_.clear();
  cut_ = false;
  releaseStorage(0, SIZE_MAX);
}

std::size_t TorrentSnapshot::releaseStorage(std::size_t from, std::size_t bytes) {
  const std::size_t recordBytes = torrents_.capacity() * sizeof(TorrentInfo);
  const std::size_t total = storageBytes();
  const std::size_t end = from + std::min(bytes, total - std::min(from, total));
  if (from < recordBytes) {
    platform::releasePages(reinterpret_cast<char*>(torrents_.data()) + from, std::min(end, recordBytes) - from);
  }
  if (end > recordBytes) {
    const std::size_t start = std::max(from, recordBytes) - recordBytes;
    platform::releasePages(text_.data() + start, end - recordBytes - start);
  }
  return end;
}

TorrentSnapshotBuilder::TorrentSnapshotBuilder(TorrentSnapshot storage) : list_(std::move(storage)) {
  list_.torrents_.clear();
  list_.text_.clear();
  list_.cut_ = false;
}

TorrentSnapshotBuilder::~TorrentSnapshotBuilder() = default;
TorrentSnapshotBuilder::TorrentSnapshotBuilder(TorrentSnapshotBuilder&&) noexcept = default;
TorrentSnapshotBuilder& TorrentSnapshotBuilder::operator=(TorrentSnapshotBuilder&&) noexcept = default;

TorrentSnapshotBuilder::Text TorrentSnapshotBuilder::appendText(std::string_view text) {
  std::vector<char>& block = list_.text_;
  const Text placed{block.size(), text.size()};
  if (text.empty()) return placed;
  if (block.capacity() - block.size() < text.size()) {
    // Grown by doubling, so that the records are pointed anew only a few
    // times however long the list.
    const char* const from = block.data();
    block.reserve(std::max({block.capacity() * 2, block.size() + text.size(), minTextBlockBytes}));
    rebase(from);
  }
  block.insert(block.end(), text.begin(), text.end());
  return placed;
}

void TorrentSnapshotBuilder::addRecord(Text name, Text label, double progress,
                                       std::optional<double> completedAt, Text hash) {
  const char* const base = list_.text_.data();
  const auto view = [base](Text text) {
    return text.size == 0 ? std::string_view() : std::string_view(base + text.offset, text.size);
  };
  list_.torrents_.push_back(TorrentInfo{view(name), view(label), progress, completedAt, view(hash)});
}

void TorrentSnapshotBuilder::truncate(std::size_t records, std::size_t textBytes) {
  if (records < list_.torrents_.size()) list_.torrents_.resize(records);
  if (textBytes < list_.text_.size()) list_.text_.resize(textBytes);
}

void TorrentSnapshotBuilder::dropFront(std::size_t records, std::size_t textBytes) {
  std::vector<TorrentInfo>& torrents = list_.torrents_;
  std::vector<char>& block = list_.text_;
  torrents.erase(torrents.begin(), torrents.begin() + static_cast<std::ptrdiff_t>(std::min(records, torrents.size())));
  textBytes = std::min(textBytes, block.size());
  block.erase(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(textBytes));
  // The texts moved down by `textBytes` within the same block.
  rebase(block.data() + textBytes);
}

void TorrentSnapshotBuilder::rebase(const char* from) {
  char* const to = list_.text_.data();
  if (from == to) return;
  const auto moved = [&](std::string_view text) {
    return text.empty() ? std::string_view() : std::string_view(to + (text.data() - from), text.size());
  };
  for (TorrentInfo& record : list_.torrents_) {
    record.name = moved(record.name);
    record.label = moved(record.label);
    record.hash = moved(record.hash);
  }
}

TorrentSnapshot TorrentSnapshotBuilder::finish(bool cut) {
  startFinish(cut);
  while (!finishStep(SIZE_MAX)) {
  }
  return takeFinished();
}

void TorrentSnapshotBuilder::startFinish(bool cut) {
  try {
    auto finishing = std::make_unique<Finishing>();
    const std::size_t count = list_.torrents_.size();
    finishing->cut = cut;
    finishing->keys.resize(count);
    finishing->scratch.resize(count);
    finishing->from.resize(count);
    finishing->dropped = count;
    finishing->sort = std::make_unique<SteppedSort<OrderKey, KeyLess>>(
        finishing->keys.data(), count, finishing->scratch.data(), KeyLess{list_.torrents_.data()});
    finishing_ = std::move(finishing);
  } catch (...) {
    list_ = TorrentSnapshot();
    throw;
  }
}

bool TorrentSnapshotBuilder::finishStep(std::size_t budget) {
  std::size_t spent = 0;
  return finishStep(budget, spent);
}

bool TorrentSnapshotBuilder::finishStep(std::size_t budget, std::size_t& spent) {
  budget = std::min(budget, SIZE_MAX / 4);  // the sums below never wrap
  Finishing& f = *finishing_;
  std::vector<TorrentInfo>& records = list_.torrents_;
  const std::size_t count = records.size();
  while (spent < budget) {
    switch (f.phase) {
      case Finishing::Phase::Keys: {
        // In list order, the order the texts lie in.
        const std::size_t end = f.at + std::min(budget - spent, count - f.at);
        spent += end - f.at + 1;
        for (; f.at < end; ++f.at) {
          const TorrentKey key = keyOf(records[f.at]);
          f.keys[f.at] = OrderKey(wordAt(key.text, 0), wordAt(key.text, 8), static_cast<std::uint32_t>(f.at), key.byName);
        }
        if (f.at == count) f.phase = Finishing::Phase::Sort;
        break;
      }
      case Finishing::Phase::Sort: {
        if (f.sort->step(budget, spent)) {
          f.sort.reset();
          f.scratch = std::vector<OrderKey>();
          f.at = 0;
          f.phase = Finishing::Phase::Pick;
        }
        break;
      }
      case Finishing::Phase::Pick: {
        // Of each run of one key the last in list order stands.
        const std::size_t end = f.at + std::min(budget - spent, count - f.at);
        spent += end - f.at + 1;
        for (; f.at < end; ++f.at) {
          const OrderKey& key = f.keys[f.at];
          const bool superseded = f.at + 1 < count && f.keys[f.at + 1].byName == key.byName &&
                                  f.keys[f.at + 1].first == key.first && f.keys[f.at + 1].second == key.second &&
                                  keyOf(records[f.keys[f.at + 1].index]).text == keyOf(records[key.index]).text;
          if (superseded) {
            f.from[--f.dropped] = key.index;
          } else {
            f.from[f.kept++] = key.index;
          }
        }
        if (f.at == count) {
          f.keys = std::vector<OrderKey>();
          f.at = 0;
          f.phase = Finishing::Phase::Permute;
        }
        break;
      }
      case Finishing::Phase::Permute:
        spent += permute(budget - spent);
        break;
      case Finishing::Phase::Done:
        return true;
    }
  }
  return f.phase == Finishing::Phase::Done;
}

// The records are moved along the cycles of the permutation `from`, in
// place; a cycle may be left half-way and taken up again.
std::size_t TorrentSnapshotBuilder::permute(std::size_t budget) {
  Finishing& f = *finishing_;
  std::vector<TorrentInfo>& records = list_.torrents_;
  std::vector<Finishing::Index>& from = f.from;
  std::size_t work = 0;
  while (work < budget) {
    if (!f.inCycle) {
      while (f.at < records.size() && from[f.at] == f.at && work < budget) {
        ++f.at;
        ++work;
      }
      if (f.at == records.size()) {
        records.resize(f.kept);
        list_.cut_ = f.cut;
        f.from = std::vector<Finishing::Index>();
        f.phase = Finishing::Phase::Done;
        return work + 1;
      }
      if (work >= budget) return work;
      f.inCycle = true;
      f.first = records[f.at];
      f.cycleAt = f.at;
    }
    // The records the cycle reaches next lie anywhere: those a few moves
    // ahead are asked for from memory while the moves before them are made.
    std::size_t ahead = f.cycleAt;
    for (std::size_t i = 0; i < prefetchMoves && from[ahead] != f.at; ++i) {
      ahead = from[ahead];
      __builtin_prefetch(&records[ahead]);
    }
    for (; work < budget; ++work) {
      if (from[ahead] != f.at) {
        ahead = from[ahead];
        __builtin_prefetch(&records[ahead]);
      }
      const std::size_t at = f.cycleAt;
      if (from[at] == f.at) {
        records[at] = f.first;
        from[at] = static_cast<std::uint32_t>(at);
        f.inCycle = false;
        break;
      }
      const std::size_t next = from[at];
      records[at] = records[next];
      from[at] = static_cast<std::uint32_t>(at);
      f.cycleAt = next;
    }
  }
  return work;
}

TorrentSnapshot TorrentSnapshotBuilder::takeFinished() {
  finishing_.reset();
  TorrentSnapshot snapshot = std::move(list_);
  list_ = TorrentSnapshot();
  return snapshot;
}

TorrentSnapshot TorrentSnapshotBuilder::takeStorage() {
  finishing_.reset();
  TorrentSnapshot storage = std::move(list_);
  list_ = TorrentSnapshot();
  storage.torrents_.clear();
  storage.text_.clear();
  storage.cut_ = false;
  return storage;
}

}  // namespace corvane
