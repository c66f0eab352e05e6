/*
 * Both encoders rewrite their string in place through one byte-by-byte pass and differ only in the
 * predicate that picks the bytes to keep.
 */
#include "webui/url_encode.h"

namespace corvane {
namespace {

bool isAsciiAlphanumeric(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isUnreserved(unsigned char c) {
  return isAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Percent-encodes every byte of `text` for which `keep` is false.
template <typename Keep>
void percentEncode(std::string& text, Keep keep) {
  constexpr char hexDigits[] = "0123456789ABCDEF";
  std::string encoded;
  // Room for the worst case, so no push_back below reallocates.
  encoded.reserve(text.size() * 3);
  for (const char byte : text) {
    // Where char is signed, byte 0xE9 would be negative and index before hexDigits; unsigned, it
    // gives 14 and 9, hence "%E9".
    const unsigned char c = static_cast<unsigned char>(byte);
    if (keep(c)) {
      encoded.push_back(byte);
    } else {
      encoded.push_back('%');
      encoded.push_back(hexDigits[c >> 4]);
      encoded.push_back(hexDigits[c & 0x0F]);
    }
  }
  text.swap(encoded);
}

}  // namespace

void urlEncode(std::string& text) { percentEncode(text, isAsciiAlphanumeric); }

void encodeTokenForPath(std::string& token) { percentEncode(token, isUnreserved); }

}  // namespace corvane
