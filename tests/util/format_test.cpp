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

}  // namespace
}  // namespace corvane
