#pragma once
// The number reader of the JSON reader. It reads numbers exactly as the
// standard extraction of a double from an input text stream does in the
// classic locale, so that a number in a document means what it always meant:
// the same characters taken, the same value, the same failures.

#include <cstddef>
#include <string_view>

namespace corvane {

// What one extraction did: how many bytes of the text it consumed, and
// whether it failed. It ran into the end of the text exactly when `consumed`
// equals the text's size.
struct NumberExtraction {
  std::size_t consumed;
  bool failed;
};

// What `stream >> value` does at the start of `text`: skips white space
// (space, tab, line feed, vertical tab, form feed, carriage return); at the
// end of the text leaves `value` untouched and fails. Otherwise consumes the
// longest run of characters that can begin a number (one sign, digits, one
// ".", then after a digit one "e" or "E" with an optional sign and digits)
// and converts it, correctly rounded. A run that is no number (a lone sign,
// ".", "1e") fails and sets `value` to 0; a value beyond the double range
// fails and sets `value` to the largest finite double of that sign; a value
// too small is kept as the nearest double (zero or subnormal) and succeeds.
// The consumed characters count even when the extraction fails.
NumberExtraction extractNumber(std::string_view text, double& value);

}  // namespace corvane
