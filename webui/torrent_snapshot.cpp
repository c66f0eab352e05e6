#include "webui/torrent_snapshot.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/memory.h"

namespace corvane {
namespace {

// Key texts (hashes, or names where there is no hash) are sorted eight
// bytes at a time, most significant first: all keys are ordered by their
// first eight bytes, then each run that agrees there (and goes on past
// them) by the next eight, and so on. Each step orders by numbers held in
// the keys, so a text is read once per eight bytes that tell it apart
// rather than once per comparison, and the orders are stable, so equal
// texts keep their list order.
struct TextKey {
  std::uint64_t word;  // the text's eight bytes at the current offset, as a number
  std::uint64_t second;  // its bytes 8 to 15, read with the first ones
  const char* text;
  // The list's bounds (webui/torrent_list_stream.h) keep texts and lists
  // far below 2^32 bytes and entries.
  std::uint32_t size;
  std::uint32_t index;  // in the list, or `superseded`
};

// The index of a key whose text a later record of the list stands for.
constexpr std::uint32_t superseded = UINT32_MAX;

// The text block a build starts with when the storage it reuses has none.
constexpr std::size_t minTextBlockBytes = 4096;

// Bytes of `text` from `offset`, eight of them zero-padded, as a number that
// orders like them (string_view compares bytes as unsigned values).
std::uint64_t wordAt(const char* text, std::size_t size, std::size_t offset) {
  std::uint64_t word = 0;
  if (offset + 8 <= size) {
    unsigned char bytes[8];
    std::memcpy(bytes, text + offset, 8);
    for (const unsigned char byte : bytes) word = (word << 8) | byte;
    return word;
  }
  for (std::size_t i = offset; i < offset + 8; ++i) {
    word = (word << 8) | (i < size ? static_cast<unsigned char>(text[i]) : 0u);
  }
  return word;
}

// How much of a key text lies in the word at `offset`: its bytes there (0 to 8)
// or 9 when it goes on beyond. Where the words agree, a text that ends in
// the word (zero padding) comes before a longer one, which holds zero bytes
// there, and the texts agree in full when both end at the same byte.
constexpr std::uint32_t goesOn = 9;
std::uint32_t extentAt(const TextKey& key, std::size_t offset) {
  const std::size_t left = key.size - offset;
  return left > 8 ? goesOn : static_cast<std::uint32_t>(left);
}

// Up to the first many keys a run is sorted by insertion, up to the second
// by comparisons, above by counting.
constexpr std::size_t insertionKeys = 32;
constexpr std::size_t comparisonKeys = 512;

// Stable order of `keys` by word, then extent at `offset`.
void sortByWord(TextKey* keys, std::size_t count, std::size_t offset, TextKey* scratch) {
  const auto before = [offset](const TextKey& a, const TextKey& b) {
    return a.word != b.word ? a.word < b.word : extentAt(a, offset) < extentAt(b, offset);
  };
  if (count <= insertionKeys) {
    for (std::size_t i = 1; i < count; ++i) {
      const TextKey key = keys[i];
      std::size_t j = i;
      for (; j > 0 && before(key, keys[j - 1]); --j) keys[j] = keys[j - 1];
      keys[j] = key;
    }
    return;
  }
  if (count <= comparisonKeys) {
    // Ties by list order, so that this order is the stable one too.
    std::sort(keys, keys + count, [&before](const TextKey& a, const TextKey& b) {
      return before(a, b) || (!before(b, a) && a.index < b.index);
    });
    return;
  }
  // Least significant digit first: the extent, then the word's bytes from
  // its lowest; a digit all keys share is passed over.
  constexpr int digits = 9;
  const auto digitOf = [offset](const TextKey& key, int digit) -> std::size_t {
    return digit == 0 ? extentAt(key, offset) : (key.word >> (8 * (digit - 1))) & 0xFF;
  };
  std::size_t counts[digits][256] = {};
  for (std::size_t i = 0; i < count; ++i) {
    for (int d = 0; d < digits; ++d) ++counts[d][digitOf(keys[i], d)];
  }
  TextKey* from = keys;
  TextKey* to = scratch;
  for (int d = 0; d < digits; ++d) {
    std::size_t* const histogram = counts[d];
    if (histogram[digitOf(from[0], d)] == count) continue;
    std::size_t at = 0;
    for (std::size_t b = 0; b < 256; ++b) {
      const std::size_t n = histogram[b];
      histogram[b] = at;
      at += n;
    }
    for (std::size_t i = 0; i < count; ++i) to[histogram[digitOf(from[i], d)]++] = from[i];
    std::swap(from, to);
  }
  if (from != keys) std::copy(from, from + count, keys);
}

// Sorts the `count` keys from `keys` by text, in ascending byte order with
// a prefix first, equal texts in the order given; of each run of equal
// texts all but the last get the index `superseded`. `scratch` holds at
// least `count` keys.
void sortByText(TextKey* keys, std::size_t count, TextKey* scratch) {
  struct Run {
    std::size_t begin, end, offset;
  };
  // Runs still to sort, kept on the heap: a run goes one level deeper for
  // every eight bytes its texts share.
  std::vector<Run> runs;
  if (count > 1) runs.push_back({0, count, 0});
  while (!runs.empty()) {
    const Run run = runs.back();
    runs.pop_back();
    TextKey* const first = keys + run.begin;
    const std::size_t count = run.end - run.begin;
    // The first two words came with the keys.
    if (run.offset == 8) {
      for (std::size_t i = 0; i < count; ++i) first[i].word = first[i].second;
    } else if (run.offset > 8) {
      for (std::size_t i = 0; i < count; ++i) first[i].word = wordAt(first[i].text, first[i].size, run.offset);
    }
    sortByWord(first, count, run.offset, scratch);
    for (std::size_t i = 0; i < count;) {
      const std::uint32_t extent = extentAt(first[i], run.offset);
      std::size_t j = i + 1;
      while (j < count && first[j].word == first[i].word && extentAt(first[j], run.offset) == extent) ++j;
      if (j - i > 1) {
        if (extent == goesOn) {
          runs.push_back({run.begin + i, run.begin + j, run.offset + 8});
        } else {
          // The same text throughout: the last in list order stands.
          for (std::size_t k = i; k + 1 < j; ++k) first[k].index = superseded;
        }
      }
      i = j;
    }
  }
}

// The keys of `list` in key order: keys by hash first, then keys by name,
// each part sorted by its texts; of each key all but the last record in
// list order get the index `superseded`. Records are read in list order,
// the order they lie in: reading scattered texts in key order would wait on
// memory at every record.
std::vector<TextKey> sortedKeys(const std::vector<TorrentInfo>& list) {
  std::vector<TextKey> keys(list.size());
  std::size_t hashed = 0;
  for (const TorrentInfo& record : list) {
    if (!record.hash.empty()) ++hashed;
  }
  std::size_t nextHashed = 0;
  std::size_t nextNamed = hashed;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TorrentKey key = keyOf(list[i]);
    const std::string_view text = key.text;
    keys[key.byName ? nextNamed++ : nextHashed++] = {
        wordAt(text.data(), text.size(), 0), wordAt(text.data(), text.size(), 8), text.data(),
        static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(i)};
  }
  std::vector<TextKey> scratch(std::max(hashed, list.size() - hashed));
  sortByText(keys.data(), hashed, scratch.data());
  sortByText(keys.data() + hashed, list.size() - hashed, scratch.data());
  return keys;
}

}  // namespace

TorrentSnapshot::TorrentSnapshot(std::vector<TorrentInfo> list, bool cut) : cut_(cut) {
  // The records and their texts are written where the key order puts
  // them.
  std::vector<TextKey> keys = sortedKeys(list);
  // Where each record of the list goes, and where its texts start in the
  // block: in key order, so that a walk over the records in order reads
  // the block from its start to its end.
  struct Place {
    std::size_t record;
    std::size_t text;
  };
  constexpr std::size_t dropped = SIZE_MAX;
  std::vector<Place> places(list.size(), Place{dropped, 0});
  std::size_t kept = 0;
  std::size_t textBytes = 0;
  for (const TextKey& key : keys) {
    if (key.index == superseded) continue;
    places[key.index] = {kept++, textBytes};
    const TorrentInfo& record = list[key.index];
    textBytes += record.name.size() + record.label.size() + record.hash.size();
  }
  keys = std::vector<TextKey>();
  text_.resize(textBytes);
  torrents_.resize(kept);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Place place = places[i];
    if (place.record == dropped) continue;
    TorrentInfo& record = torrents_[place.record];
    record = list[i];
    char* at = text_.data() + place.text;
    for (std::string_view* text : {&record.name, &record.label, &record.hash}) {
      if (!text->empty()) std::memcpy(at, text->data(), text->size());
      *text = std::string_view(at, text->size());
      at += text->size();
    }
  }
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

std::size_t TorrentSnapshot::sizeInBytes() const {
  return torrents_.capacity() * sizeof(TorrentInfo) + text_.capacity();
}

void TorrentSnapshot::reserve(std::size_t records, std::size_t textBytes) {
  torrents_.reserve(records);
  text_.reserve(textBytes);
}

void TorrentSnapshot::clearKeepingStorage() {
  torrents_.clear();
  text_.clear();
  cut_ = false;
  platform::releasePages(torrents_.data(), torrents_.capacity() * sizeof(TorrentInfo));
  platform::releasePages(text_.data(), text_.capacity());
}

TorrentSnapshotBuilder::TorrentSnapshotBuilder(TorrentSnapshot storage) : list_(std::move(storage)) {
  list_.torrents_.clear();
  list_.text_.clear();
  list_.cut_ = false;
}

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
  TorrentSnapshot snapshot = std::move(list_);
  list_ = TorrentSnapshot();
  std::vector<TorrentInfo>& records = snapshot.torrents_;
  // Where each place in key order takes its record from: the records that
  // stand, in key order, then the superseded ones, which the end drops.
  std::vector<std::uint32_t> from(records.size());
  std::size_t kept = 0;
  {
    const std::vector<TextKey> keys = sortedKeys(records);
    std::size_t dropped = records.size();
    for (const TextKey& key : keys) {
      if (key.index != superseded) from[kept++] = key.index;
    }
    // The superseded ones: every index not taken above, in any order.
    std::vector<bool> taken(records.size(), false);
    for (std::size_t i = 0; i < kept; ++i) taken[from[i]] = true;
    for (std::size_t i = records.size(); i-- > 0;) {
      if (!taken[i]) from[--dropped] = static_cast<std::uint32_t>(i);
    }
  }
  // The records are moved along the cycles of that permutation, in place.
  for (std::size_t start = 0; start < records.size(); ++start) {
    if (from[start] == start) continue;
    const TorrentInfo first = records[start];
    std::size_t at = start;
    while (from[at] != start) {
      const std::size_t next = from[at];
      records[at] = records[next];
      from[at] = static_cast<std::uint32_t>(at);
      at = next;
    }
    records[at] = first;
    from[at] = static_cast<std::uint32_t>(at);
  }
  records.resize(kept);
  snapshot.cut_ = cut;
  return snapshot;
}

TorrentSnapshot TorrentSnapshotBuilder::takeStorage() {
  TorrentSnapshot storage = std::move(list_);
  list_ = TorrentSnapshot();
  storage.torrents_.clear();
  storage.text_.clear();
  storage.cut_ = false;
  return storage;
}

}  // namespace corvane
