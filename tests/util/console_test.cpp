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
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.remote);
    EXPECT_EQ(displayable(row.remote), row.shown);
  }
}

}  // namespace
}  // namespace corvane
