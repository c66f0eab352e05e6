#pragma once
// The characters of a single-byte code page as the operating system knows
// them, for converting text between UTF-8 and the encoding a hub speaks.

#include <array>

namespace corvane::platform {

// Stands for a byte that the code page leaves undefined.
constexpr char32_t undefinedCodePageByte = 0xFFFFFFFF;

// The character of each byte of code page `codePage` (the Windows numbers:
// 1250 to 1258, 866, 20866 for KOI8-R, 21866 for KOI8-U, 28591 to 28606 for
// ISO-8859-1 to -16), or `undefinedCodePageByte` where the system maps the
// byte to nothing. False, and `table` unspecified, when the system cannot
// convert that code page at all. Never blocks.
bool readCodePage(unsigned codePage, std::array<char32_t, 256>& table);

}  // namespace corvane::platform
