#pragma once
// Tiger's compression function, which folds one 64-byte block into the
// running 192-bit state, and its four S-boxes. `tigerHash` (util/tiger.h)
// builds the hash from it; the function takes the boxes as a parameter so
// that the boxes can be checked against the procedure that made them.

#include <array>
#include <cstdint>

namespace corvane {

// The running state: three 64-bit words.
using TigerState = std::array<std::uint64_t, 3>;
// One message block as eight 64-bit words, each read from eight message
// bytes least significant first.
using TigerBlock = std::array<std::uint64_t, 8>;
// The four S-boxes of 256 words each, one after the other.
using TigerSBoxes = std::array<std::uint64_t, 4 * 256>;

// The state before the first block.
constexpr TigerState tigerInitialState = {0x0123456789ABCDEFull, 0xFEDCBA9876543210ull,
                                          0xF096A5B4C3B2E187ull};

// Tiger's S-boxes, as its authors generated them.
extern const TigerSBoxes tigerSBoxes;

// Folds `block` into `state` through three passes of eight rounds over
// `boxes` (`tigerSBoxes` for the hash). Never fails.
void tigerCompress(const TigerSBoxes& boxes, TigerBlock block, TigerState& state);

}  // namespace corvane
