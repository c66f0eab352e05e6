#include "webui/torrent_list.h"

#include <exception>

#include "json/json_value.h"

namespace corvane {
namespace {

constexpr std::size_t nameIndex = 2;
constexpr std::size_t progressIndex = 4;
constexpr std::size_t labelIndex = 11;
constexpr std::size_t minEntrySize = labelIndex + 1;

bool isTorrentEntry(const JsonValue& value) {
  if (value.kind() != JsonKind::Array) return false;
  const JsonArray& entry = value.asArray();
  return entry.size() >= minEntrySize && entry.at(nameIndex).kind() == JsonKind::String &&
         entry.at(progressIndex).kind() == JsonKind::Number &&
         entry.at(labelIndex).kind() == JsonKind::String;
}

ListReading readParsedList(const JsonObject& document, TorrentSnapshot& snapshot,
                           const Clock& clock) {
  if (!document.has("torrents", JsonKind::Array)) return {ListOutcome::Malformed, 0};
  const JsonArray& torrents = document.get("torrents").asArray();
  const std::size_t count = torrents.size();
  // Every entry is checked before the snapshot changes, so a bad entry
  // anywhere leaves the last good list in place.
  for (std::size_t i = 0; i < count; ++i) {
    if (!isTorrentEntry(torrents.at(i))) return {ListOutcome::Malformed, 0};
  }
  TorrentSnapshot fresh;
  const std::uint32_t start = clock();
  for (std::size_t i = 0; i < count; ++i) {
    const JsonArray& entry = torrents.at(i).asArray();
    const std::string& name = entry.at(nameIndex).asString();
    TorrentInfo& record = fresh[name];
    record.name = name;
    record.label = entry.at(labelIndex).asString();
    record.progress = entry.at(progressIndex).asNumber();
    if (elapsedMs(start, clock()) > listProcessingLimitMs) break;
  }
  snapshot.swap(fresh);
  return {ListOutcome::Read, count};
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
                            const Clock& clock) {
  try {
    JsonObject document;
    if (jsonText.empty() || !document.parse(jsonText)) return {ListOutcome::NotParsed, 0};
    return readParsedList(document, snapshot, clock);
  } catch (const std::exception&) {
    // A failed allocation while reading: the list is built aside and
    // swapped in only at the end, so the snapshot is still untouched.
    return {ListOutcome::Malformed, 0};
  }
}

}  // namespace corvane
