#include "net/key_print.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/sha256.h"
#include "util/base32.h"

namespace corvane {
namespace {

// What the SHA-256 digest is in base32: 51 whole digits and one holding the
// last bit.
constexpr std::size_t digestChars = 52;

}  // namespace

std::string keyPrintOf(std::string_view certificateDer) {
  platform::Sha256Digest digest{};
  if (!platform::sha256(certificateDer, digest)) return {};
  return std::string(keyPrintPrefix) +
         base32Encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

bool canonicalKeyPrint(std::string_view text, std::string& canonical) {
  if (text.size() != keyPrintPrefix.size() + digestChars ||
      text.substr(0, keyPrintPrefix.size()) != keyPrintPrefix) {
    return false;
  }
  const std::string_view digits = text.substr(keyPrintPrefix.size());
  std::string digest;
  if (!base32Decode(digits, digest) || digest.size() != platform::Sha256Digest().size()) {
    return false;
  }
  // Written again, the digits must be those given but for their case: the
  // last digit's four bits past the digest are zero in a key print.
  std::string out = std::string(keyPrintPrefix) + base32Encode(digest);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const char given = digits[i] >= 'a' && digits[i] <= 'z' ? static_cast<char>(digits[i] - 'a' + 'A')
                                                            : digits[i];
    if (given != out[keyPrintPrefix.size() + i]) return false;
  }
  canonical = std::move(out);
  return true;
}

}  // namespace corvane
