#pragma once
// Byte tests that the readers of texts from outside share: blanks, trimming
// and hexadecimal digits. Bytes only, whatever the locale.

#include <string_view>

namespace corvane {

// True for a space or a tab.
constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }

// `text` without the bytes found in `blanks` (by default space and tab) at
// its start and end: a view into `text`, empty when nothing else is left.
constexpr std::string_view trimBlanks(std::string_view text, std::string_view blanks = " \t") {
  while (!text.empty() && blanks.find(text.front()) != std::string_view::npos) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blanks.find(text.back()) != std::string_view::npos) {
    text.remove_suffix(1);
  }
  return text;
}

// The value of the hexadecimal digit `c` (0 to 9, a to f, A to F); -1 for
// any other byte.
constexpr int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace corvane
