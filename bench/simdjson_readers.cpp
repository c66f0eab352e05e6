#include "bench/simdjson_readers.h"

#include <simdjson.h>

#include <cstddef>
#include <string_view>

namespace corvane::bench {
namespace {

// The fields of one entry as its elements go by, in order.
struct EntryFields {
  std::size_t elements = 0;
  bool shaped = true;  // name, progress and label of their kinds so far
  std::string_view hash;
  std::string_view name;
  std::string_view label;
  double progress = 0;
  double completed = 0;

  // Takes the next element; `Value` is a DOM element or an On-Demand value,
  // whose strings stay valid as long as the parser's document.
  template <typename Value>
  void take(Value value) {
    const std::size_t index = elements++;
    switch (index) {
      case hashElement:
        if (value.get_string().get(hash) != simdjson::SUCCESS) hash = {};
        break;
      case nameElement:
        shaped = shaped && value.get_string().get(name) == simdjson::SUCCESS;
        break;
      case progressElement:
        shaped = shaped && value.get_double().get(progress) == simdjson::SUCCESS;
        break;
      case labelElement:
        shaped = shaped && value.get_string().get(label) == simdjson::SUCCESS;
        break;
      case completedElement:
        if (value.get_double().get(completed) != simdjson::SUCCESS) completed = 0;
        break;
      default:
        break;  // not read: On-Demand skips it
    }
  }

  bool addTo(ListDigest& digest) const {
    if (!shaped || elements <= labelElement) return false;
    digest.addTorrent(hash, name, progress, label, completed);
    return true;
  }
};

bool readDom(simdjson::dom::parser& parser, const simdjson::padded_string& text, ListDigest& digest) {
  simdjson::dom::element root;
  simdjson::dom::array torrents;
  if (parser.parse(text).get(root) != simdjson::SUCCESS ||
      root["torrents"].get_array().get(torrents) != simdjson::SUCCESS) {
    return false;
  }
  for (const simdjson::dom::element entry : torrents) {
    simdjson::dom::array elements;
    if (entry.get_array().get(elements) != simdjson::SUCCESS) return false;
    EntryFields fields;
    for (const simdjson::dom::element value : elements) fields.take(value);
    if (!fields.addTo(digest)) return false;
  }
  return true;
}

// On-Demand reads only what is asked for, in text order: the entries'
// other elements are skipped, not converted, and the rest of the document
// is not checked once "torrents" has been read.
bool readOnDemand(simdjson::ondemand::parser& parser, const simdjson::padded_string& text,
                  ListDigest& digest) {
  simdjson::ondemand::document document;
  simdjson::ondemand::array torrents;
  if (parser.iterate(text).get(document) != simdjson::SUCCESS ||
      document["torrents"].get_array().get(torrents) != simdjson::SUCCESS) {
    return false;
  }
  for (auto entry : torrents) {
    simdjson::ondemand::array elements;
    if (entry.get_array().get(elements) != simdjson::SUCCESS) return false;
    EntryFields fields;
    for (auto element : elements) {
      simdjson::ondemand::value value;
      if (element.get(value) != simdjson::SUCCESS) return false;
      fields.take(value);
    }
    if (!fields.addTo(digest)) return false;
  }
  return true;
}

// A front end's reader: `Parser` is simdjson's parser of that front end,
// `readList` the walk above that uses it.
template <typename Parser, bool (*readList)(Parser&, const simdjson::padded_string&, ListDigest&)>
class SimdjsonReader final : public ListReader {
 public:
  SimdjsonReader(const char* name, const std::string& text, bool reuseParser)
      : name_(name), text_(text), reuseParser_(reuseParser) {}

  const char* name() const override { return name_; }

  bool read(ListDigest& digest) override {
    if (reuseParser_) return readList(kept_, text_, digest);
    Parser parser;
    return readList(parser, text_, digest);
  }

 private:
  const char* const name_;
  const simdjson::padded_string text_;
  const bool reuseParser_;
  Parser kept_;  // holds its buffers from one read to the next
};

using DomReader = SimdjsonReader<simdjson::dom::parser, readDom>;
using OnDemandReader = SimdjsonReader<simdjson::ondemand::parser, readOnDemand>;

}  // namespace

bool addSimdjsonReaders(const std::string& text, std::vector<std::unique_ptr<ListReader>>& readers) {
  readers.push_back(std::make_unique<DomReader>("simdjson DOM", text, true));
  readers.push_back(std::make_unique<DomReader>("simdjson DOM, fresh", text, false));
  readers.push_back(std::make_unique<OnDemandReader>("simdjson On-Demand", text, true));
  readers.push_back(std::make_unique<OnDemandReader>("simdjson On-Demand, fresh", text, false));
  return true;
}

}  // namespace corvane::bench
