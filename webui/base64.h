#pragma once
// Base64 as the HTTP Basic credentials need it: the standard alphabet, "="
// padding, no line breaks.

#include <string>
#include <string_view>

namespace corvane {

// The 64 digits in the order of their values.
constexpr std::string_view base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The Base64 text of `bytes` (any byte values, taken as unsigned): four
// characters per started group of three bytes, so its length is a multiple
// of four; empty input gives "".
std::string base64Encode(std::string_view bytes);

}  // namespace corvane
