#pragma once
// The JSON benchmark's readers through simdjson, where the build found it:
// its DOM and its On-Demand front end, each with one parser reused across
// rounds (as a program would keep it) and with a parser of its own for
// each read.

#include <memory>
#include <string>
#include <vector>

#include "bench/list_reader.h"

namespace corvane::bench {

// Appends the simdjson readers of `text`, which must outlive them, to
// `readers` and returns true; where the build has no simdjson, appends
// nothing and returns false. Each copies `text` once, here, into the padded
// buffer simdjson reads (a program would receive into one).
bool addSimdjsonReaders(const std::string& text, std::vector<std::unique_ptr<ListReader>>& readers);

}  // namespace corvane::bench
