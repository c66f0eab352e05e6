#pragma once
// The JSON reader: fills a `JsonObject` from a text, the configuration file
// or a WebUI answer. Its rules decide which configuration files load and
// which answers are understood. It accepts some texts that strict JSON
// rejects and rejects some that strict JSON accepts:
//
// - The top level must be an object; nothing after its closing brace is
//   read. White space (space, tab, line feed, vertical tab, form feed,
//   carriage return) may stand before every token and is never required.
// - A value is tried as a string, a number, true, false, null, an array and
//   an object, in this order, each attempt starting where the one before
//   left off: characters that a failed attempt consumed are not given back.
// - Numbers are read as the standard stream extraction of a double reads
//   them (json/json_number.h): +1, 01 and .5 are numbers too, and a failed
//   number keeps what it took ("-true" is true, "-x" fails).
// - true, false and null that match only in part keep the part they
//   matched ("tfalse" is false).
// - Strings: escapes \" \/ \\ \b \f \n \r \t become their byte. \u with four
//   hexadecimal digits (either case) becomes that character in UTF-8: a
//   surrogate pair written as two such escapes gives one four-byte
//   character, a surrogate that is not half of a pair gives U+FFFD
//   (EF BF BD), and \u0000 gives a zero byte inside the text. A backslash
//   before any other character, and \u without four hexadecimal digits
//   after it, is kept together with that character, and what follows is
//   read as usual. Every other byte, control characters and bytes above
//   0x7F included, is taken as it is; nothing checks that the result is
//   valid UTF-8. A text that ends inside a string fails.
// - Arrays may be empty and may end with a comma. An element that cannot be
//   read ends the list; the array still succeeds when "]" follows where that
//   element's reader gave up. An array that fails is tried as an object
//   where it stopped.
// - Objects: "{}" (white space allowed inside) is an empty object. Members
//   are `"key" : value` separated by ","; keys are read like any string. A
//   key that cannot be read, or no colon after it, fails the object, and so
//   does a comma before "}". A member whose value cannot be read is dropped
//   and ends the list; the object still succeeds when "}" follows where the
//   value reader gave up. A repeated key keeps its last value.
// - Arrays and objects nested deeper than `maxJsonNesting` fail the whole
//   document, and so does a string or key longer than `maxJsonTextBytes`.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "json/json_value.h"

namespace corvane {

// Deepest nesting of arrays and objects (the top-level object counts as one)
// that a document may have, so that no input can exhaust the stack.
constexpr std::size_t maxJsonNesting = 512;

// Longest string or key, in bytes after escapes are resolved, that a
// document may hold: 4 GiB less one byte, far beyond any text the program
// reads.
constexpr std::size_t maxJsonTextBytes = std::numeric_limits<std::uint32_t>::max();

// Parses `text` into `document` as `JsonObject::parse` does, and sets
// `consumed` to the number of bytes the reader took before it stopped,
// after success or failure. Does not keep `text`.
bool readJsonDocument(std::string_view text, JsonObject& document, std::size_t& consumed);

}  // namespace corvane
