// Fuzzes the JSON reader: any bytes as a document, and as the value of a
// member. The reader must agree with the reference reader of the tests
// (the same verdict, the same stopping point, the same tree), and
// a document that parses is walked whole, checking the model's promises; the
// same bytes then go through the configuration loader's and the torrent
// list's queries, which are run themselves. The number reader is compared
// with the standard stream extraction it promises to match.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/config_file.h"
#include "app/settings.h"
#include "fuzz/fuzz_check.h"
#include "json/json_number.h"
#include "json/json_reader.h"
#include "json/json_value.h"
#include "tests/support/json_reference/json_cursor.h"
#include "tests/support/json_reference/json_value.h"
#include "tests/support/json_tree_difference.h"
#include "webui/torrent_list.h"
#include "webui/torrent_snapshot.h"

namespace corvane {
namespace {

using fuzz::require;

void walk(const JsonValue& value, std::size_t depth);

void walkObject(const JsonObject& object, std::size_t depth) {
  const std::vector<std::string> keys = object.keys();
  require(keys.size() == object.size(), "an object lists each of its keys");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) require(keys[i - 1] < keys[i], "keys are unique and in ascending byte order");
    const JsonValue& member = object.get(keys[i]);
    require(object.has(keys[i], member.kind()), "a present key has the kind of its value");
    walk(member, depth);
  }
  // Greater than every key, so absent.
  const std::string absent = keys.empty() ? std::string() : keys.back() + '\x01';
  require(object.get(absent).kind() == JsonKind::Unset, "an absent key gives an unset value");
  require(!object.has(absent, JsonKind::Unset), "an absent key has no kind");
}

void walk(const JsonValue& value, std::size_t depth) {
  const JsonKind kind = value.kind();
  require(kind != JsonKind::Unset, "a parsed document holds no unset value");
  // Every accessor of another kind answers its neutral result.
  if (kind != JsonKind::Number) require(value.asNumber() == 0, "neutral number");
  if (kind != JsonKind::String) require(value.asString().empty(), "neutral text");
  if (kind != JsonKind::Bool) require(!value.asBool(), "neutral flag");
  if (kind != JsonKind::Array) require(value.asArray().size() == 0, "neutral array");
  if (kind != JsonKind::Object) require(value.asObject().size() == 0, "neutral object");
  if (kind == JsonKind::Array || kind == JsonKind::Object) {
    ++depth;
    require(depth <= maxJsonNesting, "no document nests deeper than the limit");
  }
  if (kind == JsonKind::Array) {
    const JsonArray& array = value.asArray();
    for (std::size_t i = 0; i < array.size(); ++i) walk(array.at(i), depth);
  } else if (kind == JsonKind::Object) {
    walkObject(value.asObject(), depth);
  }
}

// Parses `text` with both readers: the same verdict, stop and tree.
void compareWithReference(std::string_view text) {
  JsonObject document;
  std::size_t stop = 0;
  const bool read = readJsonDocument(text, document, stop);
  reference::JsonCursor cursor(text);
  reference::JsonObject expected;
  const bool expectedRead = expected.parse(cursor);
  require(read == expectedRead, "a document is accepted where the reference accepts it");
  require(stop == cursor.position(), "the reader stops where the reference stops");
  if (read) {
    walkObject(document, 1);
    require(test::difference(document, expected, std::string()).empty(), "a document has the reference's tree");
  } else {
    require(document.size() == 0, "a failed document is left empty");
  }
}

// The number reader against `stream >> value` in the classic locale, from
// the start of `text`: the same value, state and stop.
void compareNumberWithStream(std::string_view text) {
  constexpr double untouched = 12345.0;
  double ours = untouched;
  const NumberExtraction extraction = extractNumber(text, ours);

  std::istringstream stream{std::string(text)};
  stream.imbue(std::locale::classic());
  double theirs = untouched;
  stream >> theirs;
  require(extraction.failed == stream.fail(), "a number fails where the stream's does");
  require((extraction.consumed == text.size()) == stream.eof(), "a number ends where the stream's does");
  require(std::memcmp(&ours, &theirs, sizeof ours) == 0, "a number has the stream's value");
  stream.clear();
  const auto stop = static_cast<std::streamoff>(stream.tellg());
  require(stop >= 0 && static_cast<std::size_t>(stop) == extraction.consumed,
          "a number consumes what the stream's consumes");
}

}  // namespace
}  // namespace corvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  compareWithReference(text);
  // Any value where a member's value stands.
  compareWithReference("{\"v\":" + std::string(text) + "}");

  Settings settings;
  std::string problem;
  parseSettings(text, settings, problem);
  TorrentSnapshot snapshot;
  readTorrentList(text, snapshot, [] { return std::uint32_t{0}; });

  compareNumberWithStream(text);
  const std::size_t numberStart = text.find_first_of("+-.0123456789");
  if (numberStart != std::string_view::npos && numberStart > 0) {
    compareNumberWithStream(text.substr(numberStart));
  }
  return 0;
}
