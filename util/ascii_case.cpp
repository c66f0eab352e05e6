/*
 * Equality and substring search both fold each byte pair through `lowerAscii`, so they agree on
 * what matches.
 */
#include "util/ascii_case.h"

#include <algorithm>

namespace corvane {
namespace {

bool sameIgnoringAsciiCase(char a, char b) { return lowerAscii(a) == lowerAscii(b); }

}  // namespace

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Sizes are compared first: std::equal reads a.size() bytes from `b`, past its end if shorter.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameIgnoringAsciiCase);
}

bool containsIgnoringAsciiCase(std::string_view text, std::string_view needle) {
  // Without this, empty in empty would give false: std::search returns text.begin(), there equal
  // to text.end().
  if (needle.empty()) return true;
  return std::search(text.begin(), text.end(), needle.begin(), needle.end(), sameIgnoringAsciiCase) !=
         text.end();
}

}  // namespace corvane
