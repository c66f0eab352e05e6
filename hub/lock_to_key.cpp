#include "hub/lock_to_key.h"

#include <cstddef>

namespace corvane {
namespace {

bool isEscapedKeyByte(unsigned value) {
  return value == 0 || value == 5 || value == 36 || value == 96 || value == 124 || value == 126;
}

void appendKeyByte(std::string& key, unsigned value) {
  if (!isEscapedKeyByte(value)) {
    key.push_back(static_cast<char>(value));
    return;
  }
  key += "/%DCN";
  key.push_back(static_cast<char>('0' + value / 100));
  key.push_back(static_cast<char>('0' + value / 10 % 10));
  key.push_back(static_cast<char>('0' + value % 10));
  key += "%/";
}

unsigned swapHalves(unsigned value) { return ((value << 4) | (value >> 4)) & 0xFFu; }

}  // namespace

std::string lockToKey(std::string_view lock) {
  lock = lock.substr(0, lock.find('\0'));
  const std::size_t n = lock.size();
  std::string key;
  if (n == 0) return key;
  key.reserve(n + 32);
  const auto byteAt = [lock](std::size_t i) { return static_cast<unsigned char>(lock[i]); };
  // The first byte folds in the last two; a one-byte lock has no byte
  // before its last, and using the byte itself keeps the rule defined
  // (the lock read cyclically) without reading outside the lock.
  const unsigned beforeLast = n >= 2 ? byteAt(n - 2) : byteAt(0);
  appendKeyByte(key, swapHalves(byteAt(0) ^ byteAt(n - 1) ^ beforeLast ^ 5u));
  for (std::size_t i = 1; i < n; ++i) appendKeyByte(key, swapHalves(byteAt(i) ^ byteAt(i - 1)));
  return key;
}

}  // namespace corvane
