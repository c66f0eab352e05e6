#include "platform/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace corvane::platform {
namespace {

constexpr std::uint8_t sentinel = 0xA5;
constexpr std::size_t guard = 16;

TEST(SecureRandomBytes, FillsExactlyTheBytesAskedFor) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{24}, std::size_t{257},
                                 std::size_t{1} << 20}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> buffer(guard + size + guard, sentinel);
    ASSERT_TRUE(secureRandomBytes(buffer.data() + guard, size));
    for (std::size_t i = 0; i < guard; ++i) {
      EXPECT_EQ(buffer[i], sentinel) << "before, at " << i;
      EXPECT_EQ(buffer[guard + size + i], sentinel) << "after, at " << i;
    }
    if (size >= 24) {
      // 24 random bytes all equal to one value happen once in 2^184 runs.
      const std::vector<std::uint8_t> untouched(size, sentinel);
      EXPECT_NE(std::vector<std::uint8_t>(buffer.begin() + guard, buffer.begin() + guard + size),
                untouched);
    }
  }
}

TEST(SecureRandomBytes, GivesDifferentBytesEachCall) {
  std::uint8_t first[24] = {};
  std::uint8_t second[24] = {};
  ASSERT_TRUE(secureRandomBytes(first, sizeof first));
  ASSERT_TRUE(secureRandomBytes(second, sizeof second));
  EXPECT_NE(std::vector<std::uint8_t>(first, first + sizeof first),
            std::vector<std::uint8_t>(second, second + sizeof second));
}

}  // namespace
}  // namespace corvane::platform
