#pragma once
// Comparing texts while ignoring the letter case of ASCII letters only, as
// hubs compare nicks and as the C locale upper-cases: a to z and A to Z
// match each other; every other byte, those from 0x80 up included, matches
// only itself.

#include <string_view>

namespace corvane {

// `c` with A to Z made a to z; every other byte unchanged.
char lowerAscii(char c);

// True when `a` and `b` have the same length and match byte for byte,
// ignoring ASCII letter case.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// True when `needle` occurs anywhere in `text`, ignoring ASCII letter case;
// an empty `needle` occurs in every text.
bool containsIgnoringAsciiCase(std::string_view text, std::string_view needle);

}  // namespace corvane
