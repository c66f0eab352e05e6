#pragma once
// Holding the streaming JSON reader to the document reader: a text fed in
// chunks of given sizes must end in the same outcome, with the same count
// of consumed bytes and the same tree, built from the events. Shared by the
// tests and the fuzz target.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_event_reader.h"
#include "json/json_reader.h"
#include "json/json_value.h"
#include "tests/support/json_event_tree.h"

namespace corvane::test {

// Feeds `text` to `reader`, whose consumer is `tree` (both made new first),
// in chunks of the sizes in `chunkSizes` taken in turn and cycled (0, or no
// sizes at all, stands for the rest of the text), then finishes it. Each
// chunk is a copy that is overwritten as soon as `feed` returns, so a
// reported view that outlives its call shows. Returns the first way the
// result differs from `readJsonDocument` or breaks the reader's promises;
// empty when there is none.
inline std::string streamingDifference(std::string_view text, const std::vector<std::size_t>& chunkSizes,
                                       EventTree& tree, JsonEventReader& reader) {
  tree.clear();
  reader.reset();
  std::string chunk;
  std::size_t at = 0;
  std::size_t taken = 0;
  std::size_t turn = 0;
  while (at < text.size()) {
    std::size_t size = chunkSizes.empty() ? 0 : chunkSizes[turn++ % chunkSizes.size()];
    if (size == 0 || size > text.size() - at) size = text.size() - at;
    chunk.assign(text.substr(at, size));
    const bool wasReading = reader.state() == JsonEventReader::State::Reading;
    const std::size_t took = reader.feed(chunk);
    chunk.assign(size, '#');
    if (!wasReading && took != 0) return "took bytes after the document was decided";
    if (reader.state() == JsonEventReader::State::Reading && took != size) return "took part of a chunk and read on";
    if (took > size) return "took more than the chunk";
    taken += took;
    at += size;
  }
  reader.finish();

  JsonObject document;
  std::size_t consumed = 0;
  const bool read = readJsonDocument(text, document, consumed);
  const JsonEventReader::State state = reader.state();
  if (state == JsonEventReader::State::Reading) return "still reading after the end of the text";
  if (read != (state == JsonEventReader::State::Read)) return read ? "failed, the document reader reads it" : "read, the document reader fails it";
  if (reader.consumed() != consumed) {
    return "consumed " + std::to_string(reader.consumed()) + ", the document reader " + std::to_string(consumed);
  }
  if (taken != consumed) return "took " + std::to_string(taken) + " bytes but consumed " + std::to_string(consumed);
  if (!tree.violation().empty()) return "events: " + tree.violation();
  if (tree.openContainers() != 0) return "containers neither closed nor abandoned";
  if (tree.complete() != read) return read ? "the events hold no document" : "the events hold a document";
  if (read) {
    const std::string found = difference(document, tree.document(), "");
    if (!found.empty()) return "other tree at " + found;
  }
  return std::string();
}

}  // namespace corvane::test
