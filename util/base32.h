#pragma once
// Base32 as the ADC hub protocol writes binary values (identities, hashes,
// salts): the alphabet A-Z2-7 of RFC 4648, no "=" padding, no line breaks.

#include <string>
#include <string_view>

namespace corvane {

// The 32 digits in the order of their values.
constexpr std::string_view base32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// The base32 text of `bytes` (any byte values): one upper-case digit per
// started 5 bits, the last digit's unused low bits zero, so 8 bytes give 13
// digits and 24 bytes 39; empty input gives "".
std::string base32Encode(std::string_view bytes);

// Reads the base32 text `text` into `bytes`. Digits may be upper or lower
// case. Every 8 digits give 5 bytes; the bits of a last, incomplete byte
// are dropped, whatever their value, so any run of digits reads (a salt
// written as random digits, too) and the text of `base32Encode` reads back
// as its bytes.
// Returns false, leaving `bytes` empty, when `text` holds any other
// character ("=" and blanks included).
bool base32Decode(std::string_view text, std::string& bytes);

}  // namespace corvane
