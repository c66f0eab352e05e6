#include "util/tiger_compress.h"

#include <gtest/gtest.h>

#include <string_view>

namespace corvane {
namespace {

// Byte `index` of `word`, counted from the least significant.
unsigned byteOf(std::uint64_t word, unsigned index) {
  return static_cast<unsigned>(word >> (8 * index)) & 0xFFu;
}

void swapBytes(std::uint64_t& a, std::uint64_t& b, unsigned index) {
  const std::uint64_t mask = std::uint64_t{0xFF} << (8 * index);
  const std::uint64_t differ = (a ^ b) & mask;
  a ^= differ;
  b ^= differ;
}

// The S-boxes by the procedure Tiger's authors published with it: every
// byte column of every box starts as the identity permutation; then, five
// times over, for each row of each box, the bytes of one word of a running
// Tiger state over a fixed text name, column by column, the row whose byte
// is swapped with this row's, the state being compressed once more
// (over the boxes as they stand) before every third word.
TigerSBoxes generateSBoxes() {
  constexpr std::string_view seed =
      "Tiger - A Fast New Hash Function, by Ross Anderson and Eli Biham";
  TigerBlock message{};
  for (unsigned i = 0; i < 64; ++i) {
    message[i / 8] |= std::uint64_t{static_cast<unsigned char>(seed[i])} << (8 * (i % 8));
  }
  TigerSBoxes boxes{};
  for (unsigned i = 0; i < boxes.size(); ++i) boxes[i] = (i & 0xFFu) * 0x0101010101010101ull;
  TigerState state = tigerInitialState;
  unsigned word = 2;
  for (int pass = 0; pass < 5; ++pass) {
    for (unsigned row = 0; row < 256; ++row) {
      for (unsigned box = 0; box < boxes.size(); box += 256) {
        if (++word == 3) {
          word = 0;
          tigerCompress(boxes, message, state);
        }
        for (unsigned column = 0; column < 8; ++column) {
          swapBytes(boxes[box + row], boxes[box + byteOf(state[word], column)], column);
        }
      }
    }
  }
  return boxes;
}

TEST(TigerSBoxes, AreWhatTheAuthorsProcedureGenerates) {
  const TigerSBoxes generated = generateSBoxes();
  for (std::size_t i = 0; i < generated.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(tigerSBoxes[i], generated[i]);
  }
}

}  // namespace
}  // namespace corvane
