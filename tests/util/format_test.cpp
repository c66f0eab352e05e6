#include "util/format.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(FormatString, ReturnsWholeTextAroundTheFirstCapacity) {
  for (std::size_t length : {0u, 1u, 255u, 256u, 257u, 300u, 512u, 513u, 5000u}) {
    SCOPED_TRACE(length);
    const std::string text(length, 'x');
    EXPECT_EQ(formatString("%s", text.c_str()), text);
  }
  EXPECT_EQ(formatString("<%s> %d|", "a", 42), "<a> 42|");
}

TEST(FormatString, NullFormatGivesEmptyText) {
  const char* none = nullptr;
  EXPECT_EQ(formatString(none), "");
}

TEST(Framed, JoinsTheThreePartsByteForByte) {
  EXPECT_EQ(framed("Now talking on '", "hub", "'."), "Now talking on 'hub'.");
  EXPECT_EQ(framed("", std::string("a\0b", 3), ""), std::string("a\0b", 3));
  EXPECT_EQ(framed("", "", ""), "");
}

}  // namespace
}  // namespace corvane
