/*
 * Checks on fixed texts that a piece counts only once its separator follows, and that the
 * unfinished rest is located by offset.
 */
#include "hub/framing.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(SplitTerminated, YieldsOnlyPiecesEndedBySeparator) {
  struct Row {
    const char* text;
    const char* separator;
    std::vector<std::string> pieces;
  };
  // Empty pieces are kept, so "||" gives two, while the unended "b" of "a|b" is dropped.
  const Row rows[] = {
      {"a|b|", "|", {"a", "b"}}, {"a|b", "|", {"a"}},        {"ab", "|", {}},
      {"|", "|", {""}},          {"||", "|", {"", ""}},       {"a$$b$$", "$$", {"a", "b"}},
      {"a$$b", "$$", {"a"}},     {"$$$$", "$$", {"", ""}},    {"x y ", " ", {"x", "y"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(splitTerminated(row.text, row.separator), row.pieces);
  }
}

TEST(ForEachTerminated, ReportsWhereTheUnfinishedTailBegins) {
  int count = 0;
  // "a|" and "bc|" take 2 + 3 bytes, so "de" begins at 5.
  EXPECT_EQ(forEachTerminated("a|bc|de", "|", [&](std::string_view) { ++count; }), 5u);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(forEachTerminated("abc", "|", [](std::string_view) {}), 0u);
}

}  // namespace
}  // namespace corvane
