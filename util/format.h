#pragma once
// printf-style formatting into a text.

#include <string>

namespace corvane {

// The whole formatted text, never cut short; a null format gives "".
std::string formatString(const char* format, ...)
#if defined(__clang__)
    __attribute__((format(printf, 1, 2)))
#elif defined(__GNUC__)
    __attribute__((format(gnu_printf, 1, 2)))
#endif
    ;

}  // namespace corvane
