#include "webui/torrent_list.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/json_value.h"
#include "platform/memory.h"

namespace corvane {
namespace {

// A reply text from which on its memory is handed back to the system as
// soon as it has been parsed (a list of some 4,000 torrents).
constexpr std::size_t largeTextBytes = std::size_t{1} << 20;

bool isTorrentEntry(const JsonValue& value) {
  if (value.kind() != JsonKind::Array) return false;
  const JsonArray& entry = value.asArray();
  return entry.size() >= minEntrySize && entry.at(entryNameIndex).kind() == JsonKind::String &&
         entry.at(entryProgressIndex).kind() == JsonKind::Number &&
         entry.at(entryLabelIndex).kind() == JsonKind::String;
}

// Element 24 of an entry, when the entry is long enough to carry it and it
// is a number; older WebUIs send shorter entries.
std::optional<double> completionTime(const JsonArray& entry) {
  if (entry.size() <= entryCompletedIndex) return std::nullopt;
  const JsonValue& value = entry.at(entryCompletedIndex);
  if (value.kind() != JsonKind::Number) return std::nullopt;
  return value.asNumber();
}

// Element 0 of an entry when it is a string, which is then what the torrent
// is known by; anything else there (or an empty string) leaves it known by
// its name.
std::string_view hashOf(const JsonArray& entry) {
  const JsonValue& value = entry.at(entryHashIndex);
  return value.kind() == JsonKind::String ? value.asString() : std::string_view();
}

// The snapshot of the "torrents" array, when it is an array whose every
// entry has a torrent's shape; nullopt otherwise. The records point at the
// document's texts until the snapshot copies them.
std::optional<TorrentSnapshot> readParsedList(const JsonObject& document, const Clock& clock,
                                              std::size_t& count) {
  if (!document.has("torrents", JsonKind::Array)) return std::nullopt;
  const JsonArray& torrents = document.get("torrents").asArray();
  count = torrents.size();
  std::vector<TorrentInfo> records;
  records.reserve(count);
  const std::uint32_t start = clock();
  std::size_t i = 0;
  for (; i < count; ++i) {
    const JsonValue& value = torrents.at(i);
    if (!isTorrentEntry(value)) return std::nullopt;
    const JsonArray& entry = value.asArray();
    records.push_back(TorrentInfo{entry.at(entryNameIndex).asString(), entry.at(entryLabelIndex).asString(),
                                  entry.at(entryProgressIndex).asNumber(), completionTime(entry),
                                  hashOf(entry)});
    if (elapsedMs(start, clock()) > listProcessingLimitMs) break;
  }
  // Past the cut nothing is stored, but a bad entry there still leaves the
  // last good list in place.
  for (++i; i < count; ++i) {
    if (!isTorrentEntry(torrents.at(i))) return std::nullopt;
  }
  const bool cut = records.size() < count;
  return TorrentSnapshot(std::move(records), cut);
}

}  // namespace

std::string_view jsonTextOf(std::string_view reply) {
  const std::size_t first = reply.find('{');
  if (first == std::string_view::npos) return std::string_view();
  const std::size_t last = reply.rfind('}');
  if (last == std::string_view::npos || last < first) return reply.substr(first);
  return reply.substr(first, last - first + 1);
}

ListReading readTorrentList(std::string_view jsonText, TorrentSnapshot& snapshot,
                            const Clock& clock, std::string* text) {
  try {
    std::optional<TorrentSnapshot> read;
    std::size_t count = 0;
    {
      JsonObject document;
      if (jsonText.empty() || !document.parse(jsonText)) return {ListOutcome::NotParsed, 0};
      // The document keeps no reference to its text: the text, often the
      // largest thing held, goes before the snapshot is made.
      if (text != nullptr) {
        const bool large = text->capacity() >= largeTextBytes;
        std::string().swap(*text);
        // A large text's pages go back to the system before the snapshot
        // is built, so the two are never resident together.
        if (large) platform::releaseFreeMemory();
      }
      read = readParsedList(document, clock, count);
    }  // The document goes as soon as the snapshot holds its own copies.
    if (!read) return {ListOutcome::Malformed, 0};
    snapshot = std::move(*read);
    return {ListOutcome::Read, count};
  } catch (const std::exception&) {
    // A failed allocation while reading: the list is built aside and
    // moved in only at the end, so the snapshot is still untouched.
    return {ListOutcome::Malformed, 0};
  }
}

}  // namespace corvane
