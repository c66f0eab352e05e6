#include "util/text_encoding.h"

#include <algorithm>

#include "platform/code_page.h"
#include "util/ascii_case.h"

namespace corvane {
namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

struct NamedCodePage {
  const char* name;
  unsigned codePage;
};

constexpr NamedCodePage namedCodePages[] = {
    {"UTF-8", 0},          {"CP1250", 1250},      {"CP1251", 1251},      {"CP1252", 1252},
    {"CP1253", 1253},      {"CP1254", 1254},      {"CP1255", 1255},      {"CP1256", 1256},
    {"CP1257", 1257},      {"CP1258", 1258},      {"CP866", 866},        {"KOI8-R", 20866},
    {"KOI8-U", 21866},     {"ISO-8859-1", 28591}, {"ISO-8859-2", 28592}, {"ISO-8859-3", 28593},
    {"ISO-8859-4", 28594}, {"ISO-8859-5", 28595}, {"ISO-8859-6", 28596}, {"ISO-8859-7", 28597},
    {"ISO-8859-8", 28598}, {"ISO-8859-9", 28599}, {"ISO-8859-10", 28600}, {"ISO-8859-11", 28601},
    {"ISO-8859-13", 28603}, {"ISO-8859-14", 28604}, {"ISO-8859-15", 28605}, {"ISO-8859-16", 28606},
};

// A name as it is compared: lower case, hyphens left out.
std::string comparable(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c != '-') out += lowerAscii(c);
  }
  return out;
}

// The Windows code pages leave a few bytes of 0x80 to 0x9F undefined; some
// systems give those bytes the C1 control of the same number instead of
// refusing them. Either way they are no text of the code page.
bool isWindowsCodePage(unsigned codePage) { return codePage >= 1250 && codePage <= 1258; }

// The length of the valid UTF-8 sequence at the start of `text` and its
// code point, or 0 when it does not start with one; `invalid` is then how
// many bytes make up the maximal invalid part to replace (at least 1).
std::size_t decodeUtf8(std::string_view text, char32_t& codePoint, std::size_t& invalid) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  invalid = 1;
  if (first < 0x80) {
    codePoint = first;
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    codePoint = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    codePoint = first & 0x0F;
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;  // no surrogates
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    codePoint = first & 0x07;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size()) return 0;
    const unsigned char next = byte(i);
    if (next < low || next > high) return 0;
    low = 0x80;
    high = 0xBF;
    codePoint = (codePoint << 6) | (next & 0x3F);
    invalid = i + 1;
  }
  return length;
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view text, std::size_t& invalid) {
  char32_t codePoint = 0;
  return decodeUtf8(text, codePoint, invalid);
}

std::optional<unsigned> codePageByName(std::string_view name) {
  const std::string wanted = comparable(name);
  for (const NamedCodePage& named : namedCodePages) {
    if (comparable(named.name) == wanted) return named.codePage;
  }
  return std::nullopt;
}

std::string codePageName(unsigned codePage) {
  for (const NamedCodePage& named : namedCodePages) {
    if (named.codePage == codePage) return named.name;
  }
  return std::string();
}

void appendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t codePoint = 0;
    std::size_t invalid = 0;
    const std::size_t length = decodeUtf8(text.substr(i), codePoint, invalid);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string validUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    char32_t codePoint = 0;
    std::size_t invalid = 0;
    const std::size_t length = decodeUtf8(text.substr(i), codePoint, invalid);
    if (length == 0) {
      appendUtf8(out, replacementCharacter);
      i += invalid;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

std::optional<TextEncoding> TextEncoding::open(unsigned codePage) {
  TextEncoding encoding;
  if (codePage == 0) return encoding;
  std::array<char32_t, 256> table{};
  if (!platform::readCodePage(codePage, table)) return std::nullopt;
  encoding.codePage_ = codePage;
  for (unsigned byte = 0; byte < 256; ++byte) {
    char32_t character = table[byte];
    // Every encoding offered keeps ASCII where it is; a system that says
    // otherwise for a byte is not believed.
    if (byte < 0x80) character = static_cast<char32_t>(byte);
    const bool undefined = character == platform::undefinedCodePageByte || character > 0x10FFFF ||
                           (character >= 0xD800 && character <= 0xDFFF) ||
                           (isWindowsCodePage(codePage) && byte >= 0x80 && byte <= 0x9F &&
                            character >= 0x80 && character <= 0x9F);
    encoding.characters_[byte] = undefined ? replacementCharacter : character;
    if (!undefined && byte >= 0x80) {
      encoding.bytes_.emplace_back(character, static_cast<unsigned char>(byte));
    }
  }
  // Of two bytes for one character, the lower one is written.
  std::stable_sort(encoding.bytes_.begin(), encoding.bytes_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return encoding;
}

std::string TextEncoding::fromUtf8(std::string_view text) const {
  if (isUtf8()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char first = static_cast<unsigned char>(text[i]);
    if (first < 0x80) {
      out += static_cast<char>(first);
      ++i;
      continue;
    }
    char32_t codePoint = 0;
    std::size_t invalid = 0;
    const std::size_t length = decodeUtf8(text.substr(i), codePoint, invalid);
    if (length == 0) {
      out += '?';
      i += invalid;
      continue;
    }
    i += length;
    const auto found = std::lower_bound(
        bytes_.begin(), bytes_.end(), codePoint,
        [](const std::pair<char32_t, unsigned char>& entry, char32_t wanted) { return entry.first < wanted; });
    out += found != bytes_.end() && found->first == codePoint ? static_cast<char>(found->second) : '?';
  }
  return out;
}

std::string TextEncoding::toUtf8(std::string_view text) const {
  if (isUtf8()) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (const char c : text) appendUtf8(out, characters_[static_cast<unsigned char>(c)]);
  return out;
}

}  // namespace corvane
