#include "bench/simdjson_readers.h"

namespace corvane::bench {

// The build found no simdjson: its rows are left out.
bool addSimdjsonReaders(const std::string&, std::vector<std::unique_ptr<ListReader>>&) {
  return false;
}

}  // namespace corvane::bench
