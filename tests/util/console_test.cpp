#include "util/console.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(ColourAttribute, FirstFlagInOrderRedGreenBlueIntensityWins) {
  struct Row {
    bool r, g, b, i;
    unsigned attribute;
  };
  const Row rows[] = {
      {true, false, false, false, 4}, {false, true, false, false, 2},
      {false, false, true, false, 1}, {false, false, false, true, 8},
      {false, false, false, false, 0}, {true, false, false, true, 4},
      {false, true, true, true, 2},   {false, false, true, true, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attribute);
    EXPECT_EQ(colourAttribute(row.r, row.g, row.b, row.i), row.attribute);
  }
}

const std::string zero(1, '\0');
const std::string replacement = "\xef\xbf\xbd";  // U+FFFD

TEST(Displayable, NeutralisesControlBytesFromOutside) {
  struct Row {
    std::string remote;
    std::string shown;
  };
  const Row rows[] = {
      {"plain text", "plain text"},
      {"tab\tand\nline", "tab\tand\nline"},
      {"crlf\r\nline", "crlf\nline"},
      {"lone\rcr", "lone^Mcr"},
      {"\x1b[31mred", "^[[31mred"},
      {"bell\x07", "bell^G"},
      {"del\x7f", "del^?"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {zero + "name" + zero, replacement + "name" + replacement},
      {"broken \xc3 and \xe2\x82 and \xff UTF-8",
       "broken " + replacement + " and " + replacement + " and " + replacement + " UTF-8"},
      {"latin-1 caf\xe9", "latin-1 caf" + replacement},
      {"a" + zero + "\x01" + zero + "\r\n", "a" + replacement + "^A" + replacement + "\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.remote);
    EXPECT_EQ(displayable(row.remote), row.shown);
  }
}

TEST(DisplayableSample, ShowsLongTextsCutWithTheirLengthAndNeverSplitsACharacter) {
  const std::string e = "\xc3\xa9";              // two bytes
  const std::string euro = "\xe2\x82\xac";        // three
  const std::string clef = "\xf0\x9d\x84\x9e";   // four
  struct Row {
    const char* what;
    std::string remote;
    std::size_t most;
    std::string shown;
  };
  const Row rows[] = {
      {"shorter, shown whole", "abc\x1b", 10, "abc^["},
      {"exactly the most, shown whole", "abcdefghij", 10, "abcdefghij"},
      {"one byte over", "abcdefghijk", 10, "abcdefghij ... (11 bytes in all)"},
      {"control bytes in the sample shown harmless", "ab\x1b[2J" + zero + "fghijkl", 8,
       "ab^[[2J" + replacement + "f ... (14 bytes in all)"},
      {"a cut right after a character", "abcdefgh" + e + "xy", 10,
       "abcdefgh" + e + " ... (12 bytes in all)"},
      {"a cut inside two bytes moves back", "abcdefghi" + e + "xy", 10,
       "abcdefghi ... (13 bytes in all)"},
      {"a cut inside three bytes moves back", "abcdefgh" + euro + "xy", 10,
       "abcdefgh ... (13 bytes in all)"},
      {"a cut after the third of four bytes moves back", "abcdefg" + clef + "xy", 10,
       "abcdefg ... (13 bytes in all)"},
      {"more continuation bytes than a character holds: a byte cut",
       "abcdef" + std::string(6, '\x80'), 10,
       "abcdef" + replacement + replacement + replacement + replacement + " ... (12 bytes in all)"},
      {"nothing shown", "abc", 0, " ... (3 bytes in all)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(displayableSample(row.remote, row.most), row.shown);
  }
}

}  // namespace
}  // namespace corvane
