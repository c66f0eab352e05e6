#include "platform/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace corvane::platform {
namespace {

// glibc's name of a code page, or null.
const char* iconvName(unsigned codePage) {
  switch (codePage) {
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 866: return "CP866";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28593: return "ISO-8859-3";
    case 28594: return "ISO-8859-4";
    case 28595: return "ISO-8859-5";
    case 28596: return "ISO-8859-6";
    case 28597: return "ISO-8859-7";
    case 28598: return "ISO-8859-8";
    case 28599: return "ISO-8859-9";
    case 28600: return "ISO-8859-10";
    case 28601: return "ISO-8859-11";
    case 28603: return "ISO-8859-13";
    case 28604: return "ISO-8859-14";
    case 28605: return "ISO-8859-15";
    case 28606: return "ISO-8859-16";
    default: return nullptr;
  }
}

}  // namespace

// Each byte is converted on its own into UTF-32 in the machine's order; a
// byte the converter refuses, or one that yields no character or several
// (CP1258 combines some with the character after them), is undefined.
bool readCodePage(unsigned codePage, std::array<char32_t, 256>& table) {
  const char* const name = iconvName(codePage);
  if (name == nullptr) return false;
  const iconv_t converter = iconv_open("UTF-32LE", name);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  for (unsigned byte = 0; byte < 256; ++byte) {
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(byte);
    char* inPointer = &in;
    std::size_t inLeft = 1;
    unsigned char out[8] = {};
    char* outPointer = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof out;
    const std::size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    // A byte held back for a following one is flushed out by the reset.
    if (result != static_cast<std::size_t>(-1) && inLeft == 0) {
      iconv(converter, nullptr, nullptr, &outPointer, &outLeft);
    }
    if (result == static_cast<std::size_t>(-1) || inLeft != 0 || sizeof out - outLeft != 4) {
      table[byte] = undefinedCodePageByte;
      continue;
    }
    table[byte] = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) |
                                        (static_cast<std::uint32_t>(out[3]) << 24));
  }
  iconv_close(converter);
  return true;
}

}  // namespace corvane::platform
