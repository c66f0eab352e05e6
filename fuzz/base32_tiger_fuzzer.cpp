// Fuzzes base32 and the Tiger hash on any bytes. The input is encoded (the
// text holds only digits, of the promised length, and reads back as the
// input) and read as a text (it reads exactly when every byte is a digit
// of either case, giving 5 bytes per 8 digits whose encoding spells the
// text's whole digits again; otherwise it is refused with nothing kept).
// The input is hashed whole and in pieces whose sizes the input's first
// bytes give, and both hashes must agree.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "util/ascii_case.h"
#include "util/base32.h"
#include "util/tiger.h"

namespace corvane {
namespace {

using fuzz::require;

void checkEncoding(std::string_view bytes) {
  const std::string text = base32Encode(bytes);
  require(text.size() == (bytes.size() * 8 + 4) / 5, "one digit per started 5 bits");
  require(text.find_first_not_of(base32Alphabet) == std::string::npos, "only upper-case digits");
  std::string decoded = "left over";
  require(base32Decode(text, decoded) && decoded == bytes, "an encoding reads back as its bytes");
}

void checkDecoding(std::string_view text) {
  std::string bytes = "left over";
  const bool read = base32Decode(text, bytes);
  const bool allDigits = text.find_first_not_of(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz234567") == std::string_view::npos;
  require(read == allDigits, "a text reads exactly when it holds only digits");
  if (!read) {
    require(bytes.empty(), "a refused text leaves no bytes");
    return;
  }
  require(bytes.size() == text.size() * 5 / 8, "5 bytes per 8 digits, an incomplete byte dropped");
  // The digits whose bits all went into whole bytes come back, in upper case.
  const std::size_t whole = bytes.size() * 8 / 5;
  require(equalsIgnoringAsciiCase(base32Encode(bytes).substr(0, whole), text.substr(0, whole)),
          "re-encoding spells the digits of the whole bytes");
}

void checkHash(std::string_view bytes) {
  const TigerDigest whole = tigerHash(bytes);
  TigerHasher hasher;
  std::string_view rest = bytes;
  for (std::size_t i = 0; !rest.empty(); ++i) {
    // Piece sizes from 0 to 127, taken from the input in turn.
    const std::size_t size = i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) % 128 : 64;
    const std::string_view piece = rest.substr(0, size);
    hasher.add(piece);
    rest.remove_prefix(piece.size());
  }
  require(hasher.finish() == whole, "a message hashed in pieces hashes as a whole");
  require(hasher.finish() == tigerHash(""), "a finished hasher starts an empty message");
}

}  // namespace
}  // namespace corvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkEncoding(input);
  checkDecoding(input);
  checkHash(input);
  return 0;
}
