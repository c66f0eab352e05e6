// Fuzzes the streaming JSON reader: the input's first bytes choose how the
// rest is cut into chunks, and the rest is the document, whole and as the
// value of a member. Fed in those chunks, the reader must end as the
// document reader ends (the same verdict, the same consumed count, the same
// tree built from its events, which must keep their grammar).
//
// The first byte modulo 8 is how many chunk sizes follow, each one byte
// (its value plus one), taken in turn and over again; none feeds the text
// whole.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "json/json_event_reader.h"
#include "tests/support/json_event_tree.h"
#include "tests/support/json_stream_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  if (size == 0) return 0;
  const std::size_t count = std::min<std::size_t>(data[0] % 8, size - 1);
  std::vector<std::size_t> chunkSizes;
  for (std::size_t i = 1; i <= count; ++i) chunkSizes.push_back(std::size_t{data[i]} + 1);
  std::string_view text(reinterpret_cast<const char*>(data) + 1 + count, size - 1 - count);
  // A number run longer than the streaming reader holds fails the document
  // there and not in the document reader; no text this short has one.
  if (text.size() > maxJsonNumberBytes - 8) text = text.substr(0, maxJsonNumberBytes - 8);

  test::EventTree tree;
  JsonEventReader reader(tree);
  for (const std::string& document : {std::string(text), "{\"v\":" + std::string(text) + "}"}) {
    const std::string found = test::streamingDifference(document, chunkSizes, tree, reader);
    if (!found.empty()) std::fprintf(stderr, "%s\n", found.c_str());
    fuzz::require(found.empty(), "the streaming reader ends as the document reader");
  }
  return 0;
}
