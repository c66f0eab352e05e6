#include "util/tiger.h"

#include "util/tiger_compress.h"

namespace corvane {

TigerHasher::TigerHasher() : state_(tigerInitialState) {}

void TigerHasher::add(std::string_view bytes) {
  length_ += bytes.size();
  for (const char c : bytes) {
    block_[blockUsed_++] = static_cast<std::uint8_t>(c);
    if (blockUsed_ == block_.size()) compressBlock();
  }
}

TigerDigest TigerHasher::finish() {
  const std::uint64_t bits = length_ * 8;
  // The original padding: the byte 0x01, zeros up to 8 bytes short of a
  // block end, then the message length in bits, least significant byte first.
  block_[blockUsed_++] = 0x01;
  if (blockUsed_ > 56) {
    while (blockUsed_ < 64) block_[blockUsed_++] = 0;
    compressBlock();
  }
  while (blockUsed_ < 56) block_[blockUsed_++] = 0;
  for (unsigned i = 0; i < 8; ++i) block_[blockUsed_++] = static_cast<std::uint8_t>(bits >> (8 * i));
  compressBlock();

  TigerDigest digest{};
  for (unsigned i = 0; i < digest.size(); ++i) {
    digest[i] = static_cast<std::uint8_t>(state_[i / 8] >> (8 * (i % 8)));
  }
  *this = TigerHasher();
  return digest;
}

void TigerHasher::compressBlock() {
  TigerBlock x{};
  for (unsigned i = 0; i < 64; ++i) x[i / 8] |= std::uint64_t{block_[i]} << (8 * (i % 8));
  tigerCompress(tigerSBoxes, x, state_);
  blockUsed_ = 0;
}

TigerDigest tigerHash(std::string_view bytes) {
  TigerHasher hasher;
  hasher.add(bytes);
  return hasher.finish();
}

}  // namespace corvane
