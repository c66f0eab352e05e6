// Parse speed and memory of the JSON reader on a WebUI torrent list of
// 10,000 entries, measured side by side in one run with the reference reader
// of the tests (every value in an allocation of its own, as in the old
// reader), nlohmann::json and RapidJSON. The two libraries and the reference
// are used here and in the tests only, never by the program.
//
// Each reader parses the list into a document, finds the torrents and frees
// the document. Speed is the median over the rounds, every reader once per
// round in turn, so that a change in machine load strikes all alike; ratios
// are medians of the per-round ratios. Allocations and peak heap are counted
// over one more parse of each, through the global allocation functions
// (replaced below) and, for RapidJSON, its allocator.
//
// Usage: json_parse_bench [rounds]   (default 25)
//
// Built only when CMake finds nlohmann::json and RapidJSON as it configures
// the build (Debian: nlohmann-json3-dev, rapidjson-dev).

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "json/json_value.h"
#include "tests/support/json_reference/json_value.h"

namespace {

// What the allocation functions count: every allocation, and the bytes in
// use now and at most since the last reset. Each block carries its size in
// front of it.
struct HeapCounter {
  std::size_t allocations = 0;
  std::size_t bytesInUse = 0;
  std::size_t peakBytesInUse = 0;
};
HeapCounter heap;
constexpr std::size_t headerBytes = 16;  // keeps the blocks' alignment

void* countedAllocate(std::size_t bytes) {
  void* const block = std::malloc(headerBytes + bytes);
  if (block == nullptr) return nullptr;
  std::memcpy(block, &bytes, sizeof bytes);
  ++heap.allocations;
  heap.bytesInUse += bytes;
  heap.peakBytesInUse = std::max(heap.peakBytesInUse, heap.bytesInUse);
  return static_cast<char*>(block) + headerBytes;
}

void countedFree(void* storage) {
  if (storage == nullptr) return;
  char* const block = static_cast<char*>(storage) - headerBytes;
  std::size_t bytes = 0;
  std::memcpy(&bytes, block, sizeof bytes);
  heap.bytesInUse -= bytes;
  std::free(block);
}

// RapidJSON's own allocator interface, over the same counter, otherwise what
// its default allocator does.
struct CountingMallocAllocator {
  static const bool kNeedFree = true;
  void* Malloc(std::size_t size) { return size != 0 ? countedAllocate(size) : nullptr; }
  void* Realloc(void* original, std::size_t originalSize, std::size_t newSize) {
    if (newSize == 0) {
      countedFree(original);
      return nullptr;
    }
    void* const moved = countedAllocate(newSize);
    if (moved != nullptr && original != nullptr) std::memcpy(moved, original, std::min(originalSize, newSize));
    countedFree(original);
    return moved;
  }
  static void Free(void* storage) { countedFree(storage); }
};
using RapidDocument = rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<CountingMallocAllocator>,
                                                 CountingMallocAllocator>;

constexpr int torrentCount = 10000;

// Pieces of torrent names and labels: escapes the reader must resolve and
// UTF-8 bytes above 0x7F that pass through.
const char* const nameWords[] = {
    "Ubuntu",         "Debian.12.iso",   "Caf\xc3\xa9",          "M\xc3\xbcnchen",  "\\\"Live\\\"",
    "Season.01",      "1080p",           "x264-GROUP",           "back\\\\slash",   "a\\/b",
    "\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0", "FLAC", "Vol.2", "tab\\there", "\xe6\x9d\xb1\xe4\xba\xac",
    "Remastered",     "[2019]",          "Soundtrack",           "Directors.Cut",   "line\\nbreak",
};
const char* const labels[] = {"", "Movies", "Music", "Linux ISOs", "S\xc3\xa9ries", "\\\"Misc\\\"", "Books/Audio"};

// A list of `torrentCount` entries of 20 elements or, with `longEntries`, of
// 27 as newer WebUIs send them (with the times added and completed).
std::string generateTorrentList(bool longEntries) {
  std::mt19937 random(12345);
  const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  std::string text = R"({"build":30303,"label":[["Movies",2301],["Music",4012],["Linux ISOs",12]],"torrents":[)";
  char buffer[768];
  for (int i = 0; i < torrentCount; ++i) {
    std::string hash;
    for (int h = 0; h < 40; ++h) hash += "0123456789ABCDEF"[pick(16)];
    std::string name;
    const std::uint32_t words = 11 + pick(8);
    for (std::uint32_t w = 0; w < words; ++w) {
      if (w > 0) name += '.';
      name += nameWords[pick(sizeof nameWords / sizeof nameWords[0])];
    }
    const unsigned long long size = 1000000ull + (static_cast<unsigned long long>(random()) << 6);
    const std::uint32_t progress = pick(4) == 0 ? 1000 : pick(1001);
    const unsigned long long downloaded = size / 1000 * progress;
    const unsigned long long uploaded = downloaded / (1 + pick(5));
    int length = std::snprintf(
        buffer, sizeof buffer, "%s[\"%s\",%u,\"%s\",%llu,%u,%llu,%llu,%u,%u,%u,%d,\"%s\",%u,%u,%u,%u,%u,%d,%llu",
        i > 0 ? "," : "", hash.c_str(), 136 + pick(100), name.c_str(), size, progress, downloaded, uploaded,
        pick(5000), pick(100000), pick(2000000), progress == 1000 ? -1 : static_cast<int>(pick(86400)),
        labels[pick(sizeof labels / sizeof labels[0])], pick(50), pick(500), pick(20), pick(900), pick(65536),
        static_cast<int>(i), size - downloaded);
    if (longEntries) {
      const unsigned added = 1700000000u + pick(20000000);
      length += std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length),
                              ",\"\",\"\",\"%s\",%u,%u,\"\",\"\",%u", progress == 1000 ? "Seeding" : "Downloading",
                              added, progress == 1000 ? added + pick(100000) : 0u, pick(3));
    }
    text.append(buffer, static_cast<std::size_t>(length));
    text += ']';
  }
  text += R"(],"torrentc":"1948265012"})";
  return text;
}

// One reader under test: parses the list, frees the document and returns
// the number of torrents it found, which must equal the generated count.
struct Reader {
  Reader(const char* readerName, std::function<std::size_t(const std::string&)> parseList)
      : name(readerName), parse(std::move(parseList)) {}

  const char* name;
  std::function<std::size_t(const std::string&)> parse;
  std::vector<double> seconds;
  std::size_t allocations = 0;
  std::size_t peakBytes = 0;
};

std::vector<Reader> makeReaders() {
  std::vector<Reader> readers;
  readers.emplace_back("corvane (old)", [](const std::string& text) {
                       corvane::reference::JsonObject document;
                       if (!document.parse(text) || !document.has("torrents", corvane::reference::JsonKind::Array)) {
                         return std::size_t{0};
                       }
                       return document.get("torrents").asArray().size();
                     });
  readers.emplace_back("corvane (arena)", [](const std::string& text) {
                       corvane::JsonObject document;
                       if (!document.parse(text) || !document.has("torrents", corvane::JsonKind::Array)) {
                         return std::size_t{0};
                       }
                       return document.get("torrents").asArray().size();
                     });
  readers.emplace_back("nlohmann::json", [](const std::string& text) {
                       const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
                       if (document.is_discarded() || !document.contains("torrents")) return std::size_t{0};
                       return document["torrents"].size();
                     });
  readers.emplace_back("RapidJSON", [](const std::string& text) {
                       RapidDocument document;
                       document.Parse(text.data(), text.size());
                       if (document.HasParseError() || !document.HasMember("torrents")) return std::size_t{0};
                       return static_cast<std::size_t>(document["torrents"].Size());
                     });
  return readers;
}

void requireAllTorrents(const Reader& reader, std::size_t found) {
  if (found == static_cast<std::size_t>(torrentCount)) return;
  std::fprintf(stderr, "%s found %zu torrents, not %d\n", reader.name, found, torrentCount);
  std::exit(1);
}

void timeInRounds(int rounds, const std::string& text, std::vector<Reader>& readers) {
  for (int round = 0; round < rounds; ++round) {
    for (Reader& reader : readers) {
      const auto start = std::chrono::steady_clock::now();
      const std::size_t found = reader.parse(text);
      const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
      requireAllTorrents(reader, found);
      reader.seconds.push_back(elapsed.count());
    }
  }
}

void countHeap(const std::string& text, std::vector<Reader>& readers) {
  for (Reader& reader : readers) {
    const HeapCounter before = heap;
    heap.peakBytesInUse = heap.bytesInUse;
    requireAllTorrents(reader, reader.parse(text));
    reader.allocations = heap.allocations - before.allocations;
    reader.peakBytes = heap.peakBytesInUse - before.bytesInUse;
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median over the rounds of how many times faster `a` was than `b`.
double medianSpeedRatio(const Reader& a, const Reader& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.seconds.size(); ++i) ratios.push_back(b.seconds[i] / a.seconds[i]);
  return median(ratios);
}

void measure(int rounds, bool longEntries) {
  const std::string text = generateTorrentList(longEntries);
  const double megabytes = static_cast<double>(text.size()) / 1e6;
  std::vector<Reader> readers = makeReaders();
  timeInRounds(rounds, text, readers);
  countHeap(text, readers);
  const Reader& reference = readers[0];
  const Reader& rapid = readers[3];

  std::printf("torrent list: %d torrents of %d elements, %.2f MB (%.2f MiB); %d rounds\n", torrentCount,
              longEntries ? 27 : 20, megabytes, static_cast<double>(text.size()) / 1048576.0, rounds);
  std::printf("  %-16s %9s %13s %13s %12s %16s\n", "reader", "MB/s", "x old", "x RapidJSON", "allocations",
              "peak heap (MiB)");
  for (const Reader& reader : readers) {
    std::printf("  %-16s %9.1f %13.2f %13.2f %12zu %16.1f\n", reader.name, megabytes / median(reader.seconds),
                medianSpeedRatio(reader, reference), medianSpeedRatio(reader, rapid), reader.allocations,
                static_cast<double>(reader.peakBytes) / 1048576.0);
  }
}

}  // namespace

// The global allocation functions, counted; the rest of the family forwards
// to these.
void* operator new(std::size_t bytes) {
  void* const storage = countedAllocate(bytes == 0 ? 1 : bytes);
  if (storage == nullptr) throw std::bad_alloc();
  return storage;
}
void* operator new[](std::size_t bytes) { return ::operator new(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return countedAllocate(bytes == 0 ? 1 : bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return countedAllocate(bytes == 0 ? 1 : bytes); }
void operator delete(void* storage) noexcept { countedFree(storage); }
void operator delete[](void* storage) noexcept { countedFree(storage); }
void operator delete(void* storage, std::size_t) noexcept { countedFree(storage); }
void operator delete[](void* storage, std::size_t) noexcept { countedFree(storage); }
void operator delete(void* storage, const std::nothrow_t&) noexcept { countedFree(storage); }
void operator delete[](void* storage, const std::nothrow_t&) noexcept { countedFree(storage); }

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
  std::printf("Parse into a document, find the torrents, free it. MB/s from the median time; \"x\" columns are\n"
              "medians of per-round speed ratios; allocations and peak heap (beyond the text) of one parse.\n");
  measure(rounds, false);
  measure(rounds, true);
  return 0;
}
