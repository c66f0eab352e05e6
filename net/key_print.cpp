#include "net/key_print.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/sha256.h"

namespace corvane {
namespace {

constexpr std::string_view base32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
// 256 bits in 5-bit characters: 51 whole ones and one holding the last bit.
constexpr std::size_t digestChars = 52;

std::string base32Encode(const std::uint8_t* bytes, std::size_t length) {
  std::string out;
  out.reserve((length * 8 + 4) / 5);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::size_t i = 0; i < length; ++i) {
    buffer = (buffer << 8) | bytes[i];
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out.push_back(base32Alphabet[(buffer >> bits) & 0x1F]);
    }
  }
  if (bits > 0) out.push_back(base32Alphabet[(buffer << (5 - bits)) & 0x1F]);
  return out;
}

// The value of one base32 character of either case; -1 for any other.
int base32Value(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const std::size_t at = base32Alphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::string keyPrintOf(std::string_view certificateDer) {
  platform::Sha256Digest digest{};
  if (!platform::sha256(certificateDer, digest)) return {};
  return std::string(keyPrintPrefix) + base32Encode(digest.data(), digest.size());
}

bool canonicalKeyPrint(std::string_view text, std::string& canonical) {
  if (text.size() != keyPrintPrefix.size() + digestChars ||
      text.substr(0, keyPrintPrefix.size()) != keyPrintPrefix) {
    return false;
  }
  std::string out(keyPrintPrefix);
  for (std::size_t i = keyPrintPrefix.size(); i < text.size(); ++i) {
    const int value = base32Value(text[i]);
    if (value < 0) return false;
    // The last character holds one bit of the digest; the other four are
    // padding, zero in a key print that encodes 32 bytes.
    if (i + 1 == text.size() && (value & 0x0F) != 0) return false;
    out.push_back(base32Alphabet[static_cast<std::size_t>(value)]);
  }
  canonical = std::move(out);
  return true;
}

}  // namespace corvane
