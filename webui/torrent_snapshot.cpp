#include "webui/torrent_snapshot.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {
namespace {

// Names are sorted eight bytes at a time, most significant first: all keys
// are ordered by their first eight bytes, then each run that agrees there
// (and goes on past them) by the next eight, and so on. Each step orders by
// numbers held in the keys, so a name is read once per eight bytes that tell
// it apart rather than once per comparison, and the orders are stable, so
// equal names keep their list order.
struct NameKey {
  std::uint64_t word;  // the name's eight bytes at the current offset, as a number
  std::uint64_t second;  // its bytes 8 to 15, read with the first ones
  const char* name;
  // The reply limit keeps names and lists far below 2^32 bytes and entries.
  std::uint32_t size;
  std::uint32_t index;  // in the list, or `superseded`
};

// The index of a key whose name a later record of the list stands for.
constexpr std::uint32_t superseded = UINT32_MAX;

// Bytes of `name` from `offset`, eight of them zero-padded, as a number that
// orders like them (string_view compares bytes as unsigned values).
std::uint64_t wordAt(const char* name, std::size_t size, std::size_t offset) {
  std::uint64_t word = 0;
  if (offset + 8 <= size) {
    unsigned char bytes[8];
    std::memcpy(bytes, name + offset, 8);
    for (const unsigned char byte : bytes) word = (word << 8) | byte;
    return word;
  }
  for (std::size_t i = offset; i < offset + 8; ++i) {
    word = (word << 8) | (i < size ? static_cast<unsigned char>(name[i]) : 0u);
  }
  return word;
}

// How much of a name lies in the word at `offset`: its bytes there (0 to 8)
// or 9 when it goes on beyond. Where the words agree, a name that ends in
// the word (zero padding) comes before a longer one, which holds zero bytes
// there, and the names agree in full when both end at the same byte.
constexpr std::uint32_t goesOn = 9;
std::uint32_t extentAt(const NameKey& key, std::size_t offset) {
  const std::size_t left = key.size - offset;
  return left > 8 ? goesOn : static_cast<std::uint32_t>(left);
}

// Up to the first many keys a run is sorted by insertion, up to the second
// by comparisons, above by counting.
constexpr std::size_t insertionKeys = 32;
constexpr std::size_t comparisonKeys = 512;

// Stable order of `keys` by word, then extent at `offset`.
void sortByWord(NameKey* keys, std::size_t count, std::size_t offset, NameKey* scratch) {
  const auto before = [offset](const NameKey& a, const NameKey& b) {
    return a.word != b.word ? a.word < b.word : extentAt(a, offset) < extentAt(b, offset);
  };
  if (count <= insertionKeys) {
    for (std::size_t i = 1; i < count; ++i) {
      const NameKey key = keys[i];
      std::size_t j = i;
      for (; j > 0 && before(key, keys[j - 1]); --j) keys[j] = keys[j - 1];
      keys[j] = key;
    }
    return;
  }
  if (count <= comparisonKeys) {
    // Ties by list order, so that this order is the stable one too.
    std::sort(keys, keys + count, [&before](const NameKey& a, const NameKey& b) {
      return before(a, b) || (!before(b, a) && a.index < b.index);
    });
    return;
  }
  // Least significant digit first: the extent, then the word's bytes from
  // its lowest; a digit all keys share is passed over.
  constexpr int digits = 9;
  const auto digitOf = [offset](const NameKey& key, int digit) -> std::size_t {
    return digit == 0 ? extentAt(key, offset) : (key.word >> (8 * (digit - 1))) & 0xFF;
  };
  std::size_t counts[digits][256] = {};
  for (std::size_t i = 0; i < count; ++i) {
    for (int d = 0; d < digits; ++d) ++counts[d][digitOf(keys[i], d)];
  }
  NameKey* from = keys;
  NameKey* to = scratch;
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

// Sorts `keys` by name, in ascending byte order with a prefix first, equal
// names in the order given; of each run of equal names all but the last get
// the index `superseded`.
void sortByName(std::vector<NameKey>& keys) {
  std::vector<NameKey> scratch(keys.size());
  struct Run {
    std::size_t begin, end, offset;
  };
  // Runs still to sort, kept on the heap: a run goes one level deeper for
  // every eight bytes its names share.
  std::vector<Run> runs;
  if (keys.size() > 1) runs.push_back({0, keys.size(), 0});
  while (!runs.empty()) {
    const Run run = runs.back();
    runs.pop_back();
    NameKey* const first = keys.data() + run.begin;
    const std::size_t count = run.end - run.begin;
    // The first two words came with the keys.
    if (run.offset == 8) {
      for (std::size_t i = 0; i < count; ++i) first[i].word = first[i].second;
    } else if (run.offset > 8) {
      for (std::size_t i = 0; i < count; ++i) first[i].word = wordAt(first[i].name, first[i].size, run.offset);
    }
    sortByWord(first, count, run.offset, scratch.data());
    for (std::size_t i = 0; i < count;) {
      const std::uint32_t extent = extentAt(first[i], run.offset);
      std::size_t j = i + 1;
      while (j < count && first[j].word == first[i].word && extentAt(first[j], run.offset) == extent) ++j;
      if (j - i > 1) {
        if (extent == goesOn) {
          runs.push_back({run.begin + i, run.begin + j, run.offset + 8});
        } else {
          // The same name throughout: the last in list order stands.
          for (std::size_t k = i; k + 1 < j; ++k) first[k].index = superseded;
        }
      }
      i = j;
    }
  }
}


}  // namespace

TorrentSnapshot::TorrentSnapshot(std::vector<TorrentInfo> list, bool cut) : cut_(cut) {
  // The records and their texts are read in list order, the order they lie
  // in, and written where the name order puts them: reading scattered texts
  // in name order would wait on memory at every record.
  std::vector<NameKey> keys;
  keys.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string_view name = list[i].name;
    keys.push_back({wordAt(name.data(), name.size(), 0), wordAt(name.data(), name.size(), 8), name.data(),
                    static_cast<std::uint32_t>(name.size()), static_cast<std::uint32_t>(i)});
  }
  sortByName(keys);
  // Where each record of the list goes, and where its texts start in the
  // block: in name order, so that a walk over the records in order reads
  // the block from its start to its end.
  struct Place {
    std::size_t record;
    std::size_t text;
  };
  constexpr std::size_t dropped = SIZE_MAX;
  std::vector<Place> places(list.size(), Place{dropped, 0});
  std::size_t kept = 0;
  std::size_t textBytes = 0;
  for (const NameKey& key : keys) {
    if (key.index == superseded) continue;
    places[key.index] = {kept++, textBytes};
    textBytes += key.size + list[key.index].label.size();
  }
  keys = std::vector<NameKey>();
  text_.resize(textBytes);
  torrents_.resize(kept);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Place place = places[i];
    if (place.record == dropped) continue;
    TorrentInfo& record = torrents_[place.record];
    record = list[i];
    char* const name = text_.data() + place.text;
    char* const label = name + record.name.size();
    if (!record.name.empty()) std::memcpy(name, record.name.data(), record.name.size());
    if (!record.label.empty()) std::memcpy(label, record.label.data(), record.label.size());
    record.name = std::string_view(name, record.name.size());
    record.label = std::string_view(label, record.label.size());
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
  }
}

TorrentSnapshot& TorrentSnapshot::operator=(const TorrentSnapshot& other) {
  if (this != &other) *this = TorrentSnapshot(other);
  return *this;
}

std::size_t TorrentSnapshot::sizeInBytes() const {
  return torrents_.capacity() * sizeof(TorrentInfo) + text_.capacity();
}

TorrentSnapshot overlay(const TorrentSnapshot& base, const TorrentSnapshot& update) {
  std::vector<TorrentInfo> merged;
  merged.reserve(base.torrents().size() + update.torrents().size());
  auto b = base.torrents().begin();
  const auto bEnd = base.torrents().end();
  for (const TorrentInfo& record : update.torrents()) {
    for (; b != bEnd && b->name < record.name; ++b) merged.push_back(*b);
    if (b != bEnd && b->name == record.name) ++b;
    merged.push_back(record);
  }
  merged.insert(merged.end(), b, bEnd);
  return TorrentSnapshot(std::move(merged), false);
}

}  // namespace corvane
