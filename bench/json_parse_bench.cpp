// Parse speed and memory of the JSON readers on a WebUI torrent list of
// 10,000 entries, measured side by side in one run: corvane's document
// reader, its streaming reader (fed in 64 KiB chunks, as the bytes come
// from the socket, to a consumer that adds up the fields, and to the
// program's own consumer that builds the snapshot: "streamed list
// extraction"), the reference reader of the tests (every value in an allocation
// of its own, as in the old reader), nlohmann::json, RapidJSON (its default
// allocator, parsing a copy of the text and in situ) and, where the build
// found it, simdjson (DOM and On-Demand, a parser kept across reads and a
// fresh one). The libraries and the reference are used here and in the
// tests only, never by the program.
//
// Every reader parses the list, reads from each entry the fields the bot
// uses (hash 0, name 2, progress 4, label 11, completed 24 where the entry
// has it), adds them into a digest that must come out the same for all,
// and frees what it built. Speed is the median over the rounds, every
// reader once per round in turn, so that a change in machine load strikes
// all alike; ratios are medians of the per-round ratios. Allocations and
// peak heap are counted over one more read of each, through the global
// allocation functions (replaced below); RapidJSON's default allocator
// takes its memory from malloc, out of their sight, so that read goes
// through the same allocator over the counter instead.
//
// Usage: json_parse_bench [rounds]   (default 25)
//
// Built only when CMake finds nlohmann::json and RapidJSON as it configures
// the build (Debian: nlohmann-json3-dev, rapidjson-dev); the simdjson rows
// need libsimdjson-dev.

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/digest_events.h"
#include "bench/list_reader.h"
#include "bench/sample_figures.h"
#include "bench/simdjson_readers.h"
#include "bench/torrent_list_json.h"
#include "json/json_event_reader.h"
#include "json/json_value.h"
#include "platform/tick.h"
#include "tests/support/json_reference/json_value.h"
#include "webui/torrent_list.h"
#include "webui/torrent_list_stream.h"
#include "webui/torrent_snapshot.h"

namespace corvane::bench {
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

// RapidJSON's allocator interface over the same counter, otherwise what its
// default allocator (CrtAllocator) does; only the heap count uses it.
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
using CountedRapidDocument =
    rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<CountingMallocAllocator>,
                               CountingMallocAllocator>;

constexpr int torrentCount = 10000;

// The list of a document reader of corvane's: `Kind` is the JsonKind of
// the reader's namespace.
template <typename Kind, typename Document>
bool readDocumentList(const Document& document, ListDigest& digest) {
  if (!document.has("torrents", Kind::Array)) return false;
  const auto& torrents = document.get("torrents").asArray();
  for (std::size_t i = 0; i < torrents.size(); ++i) {
    const auto& value = torrents.at(i);
    if (value.kind() != Kind::Array) return false;
    const auto& entry = value.asArray();
    if (entry.size() <= labelElement || entry.at(nameElement).kind() != Kind::String ||
        entry.at(progressElement).kind() != Kind::Number || entry.at(labelElement).kind() != Kind::String) {
      return false;
    }
    const double completed = entry.size() > completedElement ? entry.at(completedElement).asNumber() : 0;
    digest.addTorrent(entry.at(hashElement).asString(), entry.at(nameElement).asString(),
                      entry.at(progressElement).asNumber(), entry.at(labelElement).asString(), completed);
  }
  return true;
}

class ReferenceReader final : public ListReader {
 public:
  explicit ReferenceReader(const std::string& text) : text_(text) {}
  const char* name() const override { return "corvane (old)"; }
  bool read(ListDigest& digest) override {
    reference::JsonObject document;
    return document.parse(text_) && readDocumentList<reference::JsonKind>(document, digest);
  }

 private:
  const std::string& text_;
};

class DocumentReader final : public ListReader {
 public:
  explicit DocumentReader(const std::string& text) : text_(text) {}
  const char* name() const override { return "corvane document"; }
  bool read(ListDigest& digest) override {
    JsonObject document;
    return document.parse(text_) && readDocumentList<JsonKind>(document, digest);
  }

 private:
  const std::string& text_;
};

// The bytes a streaming reader is fed at a time: what one read of the
// program's takes from the socket.
constexpr std::size_t chunkBytes = 64 * 1024;

// Feeds `text` to `reader` chunk by chunk, then ends it; true when the
// document was read.
bool feedInChunks(const std::string& text, JsonEventReader& reader) {
  for (std::size_t at = 0; at < text.size() && reader.state() == JsonEventReader::State::Reading;
       at += chunkBytes) {
    reader.feed(std::string_view(text).substr(at, chunkBytes));
  }
  if (reader.state() == JsonEventReader::State::Reading) reader.finish();
  return reader.state() == JsonEventReader::State::Read;
}

class StreamingReader final : public ListReader {
 public:
  explicit StreamingReader(const std::string& text) : text_(text) {}
  const char* name() const override { return "corvane streaming"; }
  bool read(ListDigest& digest) override {
    DigestEvents events;
    JsonEventReader reader(events);
    if (!feedInChunks(text_, reader) || !events.listRead()) return false;
    digest = events.digest();
    return true;
  }

 private:
  const std::string& text_;
};

// The program's own reading of a list as it arrives: the streaming reader
// fed in chunks to the consumer that builds the snapshot, whose records
// are then read. As in the program, each list is built in the memory of
// the one before, which is therefore not in the heap figures.
class StreamedListReader final : public ListReader {
 public:
  explicit StreamedListReader(const std::string& text) : text_(text) {}
  const char* name() const override { return "streamed list extraction"; }
  bool read(ListDigest& digest) override {
    TorrentListStream list(platform::tickCount, std::move(spare_));
    JsonEventReader reader(list);
    TorrentSnapshot snapshot;
    const bool read = feedInChunks(text_, reader) && list.finish(snapshot).outcome == ListOutcome::Read;
    if (!read) {
      spare_ = list.takeStorage();
      spare_.clearKeepingStorage();
      return false;
    }
    for (const TorrentInfo& torrent : snapshot.torrents()) {
      digest.addTorrent(torrent.hash, torrent.name, torrent.progress, torrent.label, torrent.completedAt.value_or(0));
    }
    spare_ = std::move(snapshot);
    spare_.clearKeepingStorage();
    return true;
  }

 private:
  const std::string& text_;
  TorrentSnapshot spare_;
};

class NlohmannReader final : public ListReader {
 public:
  explicit NlohmannReader(const std::string& text) : text_(text) {}
  const char* name() const override { return "nlohmann::json"; }
  bool read(ListDigest& digest) override {
    const nlohmann::json document = nlohmann::json::parse(text_, nullptr, false);
    if (document.is_discarded() || !document.contains("torrents")) return false;
    const nlohmann::json& torrents = document["torrents"];
    if (!torrents.is_array()) return false;
    for (const nlohmann::json& entry : torrents) {
      if (!entry.is_array() || entry.size() <= labelElement || !entry[nameElement].is_string() ||
          !entry[progressElement].is_number() || !entry[labelElement].is_string()) {
        return false;
      }
      const nlohmann::json& hash = entry[hashElement];
      const nlohmann::json* const completed = entry.size() > completedElement ? &entry[completedElement] : nullptr;
      const std::string_view hashText =
          hash.is_string() ? std::string_view(hash.get_ref<const std::string&>()) : std::string_view();
      digest.addTorrent(hashText,
                        entry[nameElement].get_ref<const std::string&>(), entry[progressElement].get<double>(),
                        entry[labelElement].get_ref<const std::string&>(),
                        completed != nullptr && completed->is_number() ? completed->get<double>() : 0);
    }
    return true;
  }

 private:
  const std::string& text_;
};

// RapidJSON parsing the text, or in situ a copy of it made untimed before
// each read; `Document` is its default document, or the one over the heap
// counter.
template <typename Document>
class RapidReader final : public ListReader {
 public:
  RapidReader(const std::string& text, bool inSitu) : text_(text), inSitu_(inSitu) {}
  const char* name() const override { return inSitu_ ? "RapidJSON in situ" : "RapidJSON"; }
  void prepare() override {
    if (!inSitu_) return;
    copy_.assign(text_.begin(), text_.end());
    copy_.push_back('\0');
  }
  bool read(ListDigest& digest) override {
    Document document;
    if (inSitu_) {
      document.ParseInsitu(copy_.data());
    } else {
      document.Parse(text_.data(), text_.size());
    }
    if (document.HasParseError() || !document.IsObject()) return false;
    const auto torrents = document.FindMember("torrents");
    if (torrents == document.MemberEnd() || !torrents->value.IsArray()) return false;
    for (const auto& entry : torrents->value.GetArray()) {
      if (!entry.IsArray() || entry.Size() <= labelElement || !entry[nameElement].IsString() ||
          !entry[progressElement].IsNumber() || !entry[labelElement].IsString()) {
        return false;
      }
      const auto& completed = entry[entry.Size() > completedElement ? completedElement : 0];
      digest.addTorrent(textOf(entry[hashElement]), textOf(entry[nameElement]), entry[progressElement].GetDouble(),
                        textOf(entry[labelElement]),
                        entry.Size() > completedElement && completed.IsNumber() ? completed.GetDouble() : 0);
    }
    return true;
  }

 private:
  template <typename Value>
  static std::string_view textOf(const Value& value) {
    return value.IsString() ? std::string_view(value.GetString(), value.GetStringLength()) : std::string_view();
  }

  const std::string& text_;
  const bool inSitu_;
  std::vector<char> copy_;
};

// Where `makeRows` puts the two readers the ratios are taken against;
// RapidJSON in situ follows RapidJSON.
constexpr std::size_t referenceRow = 0;
constexpr std::size_t rapidRow = 5;

// One row of the figures: the reader that is timed and, where that one's
// memory is out of the counter's sight, the same reader over the counter.
struct Row {
  std::unique_ptr<ListReader> timed;
  std::unique_ptr<ListReader> counted;  // null: the timed one
  std::vector<double> seconds;
  std::size_t allocations = 0;
  std::size_t peakBytes = 0;

  ListReader& forHeapCount() { return counted ? *counted : *timed; }
};

// The rows for `text`, which must outlive them; `simdjsonFound` tells
// whether the simdjson rows are among them.
std::vector<Row> makeRows(const std::string& text, bool& simdjsonFound) {
  std::vector<std::unique_ptr<ListReader>> readers;
  readers.push_back(std::make_unique<ReferenceReader>(text));
  readers.push_back(std::make_unique<DocumentReader>(text));
  readers.push_back(std::make_unique<StreamingReader>(text));
  readers.push_back(std::make_unique<StreamedListReader>(text));
  readers.push_back(std::make_unique<NlohmannReader>(text));
  readers.push_back(std::make_unique<RapidReader<rapidjson::Document>>(text, false));
  readers.push_back(std::make_unique<RapidReader<rapidjson::Document>>(text, true));
  simdjsonFound = addSimdjsonReaders(text, readers);
  std::vector<Row> rows;
  for (std::unique_ptr<ListReader>& reader : readers) {
    rows.push_back(Row{std::move(reader), nullptr, {}, 0, 0});
  }
  rows[rapidRow].counted = std::make_unique<RapidReader<CountedRapidDocument>>(text, false);
  rows[rapidRow + 1].counted = std::make_unique<RapidReader<CountedRapidDocument>>(text, true);
  return rows;
}


// Stops the run unless `reader`'s read succeeded and found what the first
// reader found.
void requireDigest(const ListReader& reader, bool read, const ListDigest& digest, const ListDigest& expected) {
  if (read && digest.torrents == static_cast<std::size_t>(torrentCount) && digest == expected) return;
  std::fprintf(stderr, "%s %s\n", reader.name(),
               read ? "read other fields than the first reader did" : "did not read the list");
  std::exit(1);
}

// What the first reader finds, untimed, for the others to match.
ListDigest expectedDigest(std::vector<Row>& rows) {
  ListDigest digest;
  ListReader& first = *rows.front().timed;
  first.prepare();
  const bool read = first.read(digest);
  requireDigest(first, read, digest, digest);
  return digest;
}

void timeInRounds(int rounds, std::vector<Row>& rows, const ListDigest& expected) {
  for (int round = 0; round < rounds; ++round) {
    for (Row& row : rows) {
      row.timed->prepare();
      ListDigest digest;
      const auto start = std::chrono::steady_clock::now();
      const bool read = row.timed->read(digest);
      const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
      requireDigest(*row.timed, read, digest, expected);
      row.seconds.push_back(elapsed.count());
    }
  }
}

void countHeap(std::vector<Row>& rows, const ListDigest& expected) {
  for (Row& row : rows) {
    ListReader& reader = row.forHeapCount();
    reader.prepare();
    ListDigest digest;
    const HeapCounter before = heap;
    heap.peakBytesInUse = heap.bytesInUse;
    const bool read = reader.read(digest);
    row.allocations = heap.allocations - before.allocations;
    row.peakBytes = heap.peakBytesInUse - before.bytesInUse;
    requireDigest(reader, read, digest, expected);
  }
}

// The median over the rounds of how many times faster `a` was than `b`.
double medianSpeedRatio(const Row& a, const Row& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.seconds.size(); ++i) ratios.push_back(b.seconds[i] / a.seconds[i]);
  return median(ratios);
}

void measure(int rounds, EntryForm form) {
  const std::string text = torrentListJson(torrentCount, form);
  const double megabytes = static_cast<double>(text.size()) / 1e6;
  bool simdjsonFound = false;
  std::vector<Row> rows = makeRows(text, simdjsonFound);
  const ListDigest expected = expectedDigest(rows);
  timeInRounds(rounds, rows, expected);
  countHeap(rows, expected);

  std::printf("torrent list: %d torrents of %zu elements, %.2f MB (%.2f MiB); %d rounds\n", torrentCount,
              elementsOf(form), megabytes, static_cast<double>(text.size()) / 1048576.0, rounds);
  std::printf("  %-26s %9s %9s %12s %12s %16s\n", "reader", "MB/s", "x old", "x RapidJSON", "allocations",
              "peak heap (KiB)");
  for (const Row& row : rows) {
    std::printf("  %-26s %9.1f %9.2f %12.2f %12zu %16.1f\n", row.timed->name(), megabytes / median(row.seconds),
                medianSpeedRatio(row, rows[referenceRow]), medianSpeedRatio(row, rows[rapidRow]), row.allocations,
                static_cast<double>(row.peakBytes) / 1024.0);
  }
  if (!simdjsonFound) std::printf("  (simdjson was not found when the build was configured: its rows are left out)\n");
}

}  // namespace
}  // namespace corvane::bench

// The global allocation functions, counted; the rest of the family forwards
// to these.
void* operator new(std::size_t bytes) {
  void* const storage = corvane::bench::countedAllocate(bytes == 0 ? 1 : bytes);
  if (storage == nullptr) throw std::bad_alloc();
  return storage;
}
void* operator new[](std::size_t bytes) { return ::operator new(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  return corvane::bench::countedAllocate(bytes == 0 ? 1 : bytes);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  return corvane::bench::countedAllocate(bytes == 0 ? 1 : bytes);
}
void operator delete(void* storage) noexcept { corvane::bench::countedFree(storage); }
void operator delete[](void* storage) noexcept { corvane::bench::countedFree(storage); }
void operator delete(void* storage, std::size_t) noexcept { corvane::bench::countedFree(storage); }
void operator delete[](void* storage, std::size_t) noexcept { corvane::bench::countedFree(storage); }
void operator delete(void* storage, const std::nothrow_t&) noexcept { corvane::bench::countedFree(storage); }
void operator delete[](void* storage, const std::nothrow_t&) noexcept { corvane::bench::countedFree(storage); }

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
  std::printf(
      "Parse, read the bot's five fields of every entry, free. MB/s from the median time; \"x\" columns are\n"
      "medians of per-round speed ratios; allocations and peak heap (beyond the text) of one read. A reused\n"
      "parser's memory, held from the reads before, is not in its figures; in situ parses a copy made untimed.\n");
  corvane::bench::measure(rounds, corvane::bench::EntryForm::Short);
  corvane::bench::measure(rounds, corvane::bench::EntryForm::Long);
  return 0;
}
