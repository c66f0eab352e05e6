#pragma once
// The Tiger hash: 192 bits over any bytes, in its original form (the
// message padded with the byte 0x01), as the ADC hub protocol hashes a
// client's private identity into its public one and a password with the
// hub's salt. The hash of "" is 3293AC630C13F0245F92BBB1766E16167A4E58492DDE73F3
// in this byte order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane {

// A Tiger hash as bytes, in the order ADC writes them in base32: the three
// 64-bit words of the result, each least significant byte first.
using TigerDigest = std::array<std::uint8_t, 24>;

// The Tiger hash of `bytes` (any byte values). Never fails.
TigerDigest tigerHash(std::string_view bytes);

// The Tiger hash of a message that arrives in pieces: adding the pieces in
// order and finishing gives what `tigerHash` gives for the whole message,
// however it is cut. Keeps a 64-byte block, allocates nothing.
class TigerHasher {
 public:
  TigerHasher();

  // Adds `bytes` (any byte values, possibly none) to the end of the message.
  void add(std::string_view bytes);

  // The hash of everything added since construction or the previous
  // `finish`; the hasher then starts a new, empty message.
  TigerDigest finish();

 private:
  void compressBlock();

  std::array<std::uint64_t, 3> state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t blockUsed_ = 0;
  std::uint64_t length_ = 0;  // bytes added, modulo 2^64
};

}  // namespace corvane
