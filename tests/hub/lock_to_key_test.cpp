#include "hub/lock_to_key.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/test_hub.h"

namespace corvane {
namespace {

unsigned swapHalves(unsigned value) { return ((value << 4) | (value >> 4)) & 0xFFu; }

TEST(LockToKey, GivesKnownKeys) {
  struct Row {
    std::string lock;
    std::string key;
  };
  const Row rows[] = {
      {"abc", "V0\x10"},
      {"a#", "b/%DCN036%/"},
      {"", ""},
      {"A", "D"},                                   // one byte: its XOR 5, halves swapped
      {"\x05", "/%DCN000%/"},                       // one byte whose key byte is escaped
      {std::string("ab\0cd", 5), lockToKey("ab")},  // the lock ends at a zero byte
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.lock);
    EXPECT_EQ(lockToKey(row.lock), row.key);
  }
}

TEST(LockToKey, FirstKeyByteOfTwoByteLockDependsOnlyOnSecondByte) {
  EXPECT_EQ(lockToKey("a#").front(), lockToKey("z#").front());
  EXPECT_NE(lockToKey("a#").front(), lockToKey("a$").front());
}

// Every value a key byte can take, placed second in a two-byte lock: the
// six protocol bytes come out as escapes, every other value (127 and the
// high half included) as the byte itself.
TEST(LockToKey, EscapesExactlyTheSixProtocolBytes) {
  for (unsigned value = 0; value < 256; ++value) {
    SCOPED_TRACE(value);
    const unsigned first = swapHalves(value) == 0x41 ? 0x42 : 0x41;  // no zero lock byte
    const std::string lock{static_cast<char>(first), static_cast<char>(first ^ swapHalves(value))};
    const std::string key = lockToKey(lock);
    const bool escaped =
        value == 0 || value == 5 || value == 36 || value == 96 || value == 124 || value == 126;
    if (escaped) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "/%%DCN%03u%%/", value);
      ASSERT_GE(key.size(), 10u);
      EXPECT_EQ(key.substr(key.size() - 10), escape);
    } else {
      EXPECT_EQ(static_cast<unsigned char>(key.back()), value);
    }
    EXPECT_EQ(key.find_first_of(std::string("$|`~\x05\0", 6)), std::string::npos) << key;
  }
}

// The hub side decodes the key and checks it against its lock; realistic
// locks of every length must pass.
TEST(LockToKey, KeysFitTheirLocksAsHubsCheckThem) {
  std::uint32_t state = 7;
  for (std::size_t length = 1; length <= 80; ++length) {
    std::string lock;
    while (lock.size() < length) {
      state = state * 1664525u + 1013904223u;
      const char c = static_cast<char>(1 + (state >> 24) % 255);  // any byte but zero
      lock.push_back(c);
    }
    SCOPED_TRACE(length);
    EXPECT_TRUE(test::keyFitsLock(lock, lockToKey(lock)));
  }
  EXPECT_FALSE(test::keyFitsLock("abc", "V0\x11"));
}

}  // namespace
}  // namespace corvane
