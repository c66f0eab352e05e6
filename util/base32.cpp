#include "util/base32.h"

namespace corvane {
namespace {

// The value of base32 digit `c` in either case, or -1 for any other byte.
int digitValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= '2' && c <= '7') return c - '2' + 26;
  return -1;
}

}  // namespace

std::string base32Encode(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() * 8 + 4) / 5);
  unsigned buffer = 0;  // bits not yet written, in its low `bits` bits
  unsigned bits = 0;
  for (const char c : bytes) {
    buffer = (buffer << 8) | static_cast<unsigned char>(c);
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      text.push_back(base32Alphabet[(buffer >> bits) & 0x1Fu]);
    }
    buffer &= (1u << bits) - 1;
  }
  if (bits > 0) text.push_back(base32Alphabet[(buffer << (5 - bits)) & 0x1Fu]);
  return text;
}

bool base32Decode(std::string_view text, std::string& bytes) {
  bytes.clear();
  bytes.reserve(text.size() * 5 / 8);
  unsigned buffer = 0;  // bits not yet stored, in its low `bits` bits
  unsigned bits = 0;
  for (const char c : text) {
    const int value = digitValue(c);
    if (value < 0) {
      bytes.clear();
      return false;
    }
    buffer = (buffer << 5) | static_cast<unsigned>(value);
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((buffer >> bits) & 0xFFu));
      buffer &= (1u << bits) - 1;
    }
  }
  return true;
}

}  // namespace corvane
