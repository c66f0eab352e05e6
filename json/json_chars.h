#pragma once
// The byte classes that the JSON reader and its number reader share, so
// that both agree on what white space and a digit are, whatever the locale.

#include <cstddef>

namespace corvane::json_chars {

// Space, and tab through carriage return (tab, line feed, vertical tab,
// form feed, carriage return): what the stream extraction of a number
// skips, and what may stand between tokens.
constexpr bool isSpace(char c) {
  return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

// A decimal digit.
constexpr bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Up to 15 decimal digits always fit a double's 53-bit mantissa exactly.
constexpr std::ptrdiff_t maxExactDigits = 15;

}  // namespace corvane::json_chars
