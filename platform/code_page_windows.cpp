#include "platform/code_page.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace corvane::platform {

// Each byte is converted on its own; one the system refuses, or one that
// gives anything but a single UTF-16 unit, is undefined.
bool readCodePage(unsigned codePage, std::array<char32_t, 256>& table) {
  if (!IsValidCodePage(codePage)) return false;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    wchar_t out[4] = {};
    const int written = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &in, 1, out, 4);
    table[byte] = written == 1 && (out[0] < 0xD800 || out[0] > 0xDFFF)
                      ? static_cast<char32_t>(out[0])
                      : undefinedCodePageByte;
  }
  return true;
}

}  // namespace corvane::platform
