#pragma once
// Building texts: printf-style formatting, and a text between two fixed
// parts.

#include <string>
#include <string_view>

namespace corvane {

// The whole formatted text, never cut short; a null format gives "".
std::string formatString(const char* format, ...)
#if defined(__clang__)
    __attribute__((format(printf, 1, 2)))
#elif defined(__GNUC__)
    __attribute__((format(gnu_printf, 1, 2)))
#endif
    ;

// `text` quoted between two fixed parts: `before`, `text` and `after`
// joined byte for byte, zero bytes included.
std::string framed(std::string_view before, std::string_view text, std::string_view after);

}  // namespace corvane
