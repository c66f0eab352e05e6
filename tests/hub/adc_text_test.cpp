/*
 * Checks ADC escaping and unescaping against fixed wire texts, and that the size computed ahead
 * equals the length of the escaped text. Bytes that are not valid UTF-8 pass through unchanged.
 */
#include "hub/adc_text.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(AdcText, EscapesSpaceNewlineAndBackslashAndReadsThemBack) {
  const struct {
    std::string text;
    std::string wire;
  } rows[] = {
      {"", ""},
      {"plain", "plain"},
      {"a b", "a\\sb"},
      {"two\nlines", "two\\nlines"},
      {"C:\\films\\", "C:\\\\films\\\\"},
      {"\\s is not a space", "\\\\s\\sis\\snot\\sa\\sspace"},
      {"  ", "\\s\\s"},
      {"$|&#36;", "$|&#36;"},  // NMDC's escapes mean nothing here
      {"caf\xC3\xA9 \xFF", "caf\xC3\xA9\\s\xFF"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.wire);
    EXPECT_EQ(escapeAdc(row.text), row.wire);
    EXPECT_EQ(escapedAdcSize(row.text), row.wire.size());
    EXPECT_EQ(unescapeAdc(row.wire), row.text);
  }
}

TEST(AdcText, ZeroByteGoesOutAsTheReplacementCharacter) {
  // The explicit length keeps the zero byte and the letter after it, which a plain literal would
  // lose.
  const std::string text("a\0b", 3);
  // The literal is split because "b" would otherwise be read as another hex digit.
  EXPECT_EQ(escapeAdc(text), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(escapedAdcSize(text), 5u);
  EXPECT_EQ(unescapeAdc(escapeAdc(text)), "a\xEF\xBF\xBD" "b");
}

// What careless peers send is shown as it came rather than lost.
TEST(AdcText, UnknownOrCutEscapesStayAsTheyCame) {
  // Three backslashes come back as two: the first pair is one escape, and the last has nothing
  // after it.
  const struct {
    std::string wire;
    std::string text;
  } rows[] = {
      {"\\x", "\\x"},
      {"end\\", "end\\"},
      {"\\\\\\", "\\\\"},
      {std::string("\\\0", 2), std::string("\\\0", 2)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.wire);
    EXPECT_EQ(unescapeAdc(row.wire), row.text);
  }
}

}  // namespace
}  // namespace corvane
