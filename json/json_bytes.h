#pragma once
// The byte-level pieces that the document reader (json/json_reader.cpp) and
// the streaming reader (json/json_event_reader.cpp) share, so that both
// resolve escapes alike and read integers and plain string bytes eight at a
// time in the same way.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane::json_bytes {

// The byte a backslash escape stands for, by the character after the
// backslash; 0 where the escape is kept as it is written (\u is decoded
// apart).
struct EscapeTable {
  char bytes[256] = {};
  constexpr EscapeTable() {
    bytes[static_cast<unsigned char>('"')] = '"';
    bytes[static_cast<unsigned char>('/')] = '/';
    bytes[static_cast<unsigned char>('\\')] = '\\';
    bytes[static_cast<unsigned char>('b')] = '\b';
    bytes[static_cast<unsigned char>('f')] = '\f';
    bytes[static_cast<unsigned char>('n')] = '\n';
    bytes[static_cast<unsigned char>('r')] = '\r';
    bytes[static_cast<unsigned char>('t')] = '\t';
  }
};
inline constexpr EscapeTable escapes;

// The value of one hexadecimal digit, or -1.
inline int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline bool isHighSurrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool isLowSurrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Stands in for a surrogate that is not half of a pair.
constexpr std::uint32_t replacementCharacter = 0xFFFD;
// The most bytes one escape can put into a text.
constexpr std::size_t longestEscapeBytes = 4;

// Writes `codePoint` (at most U+10FFFF) at `out` in UTF-8 and returns the
// position after it.
inline char* appendUtf8(char* out, std::uint32_t codePoint) {
  if (codePoint < 0x80) {
    *out++ = static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    *out++ = static_cast<char>(0xC0 | (codePoint >> 6));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (codePoint >> 12));
    *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (codePoint >> 18));
    *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return out;
}

// The character of a surrogate pair.
inline std::uint32_t pairedCharacter(long high, long low) {
  return 0x10000 + ((static_cast<std::uint32_t>(high) - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
}

// Words of eight text bytes, first byte lowest on a little-endian machine.
constexpr std::uint64_t everyByte = 0x0101010101010101u;
constexpr std::uint64_t everyHighBit = 0x8080808080808080u;

inline bool isLittleEndian() {
  const std::uint16_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// A word with the high bit set in each byte of `word` that equals `byte`,
// exact up to the first such byte (higher ones may be marked falsely).
inline std::uint64_t markBytes(std::uint64_t word, unsigned char byte) {
  const std::uint64_t differences = word ^ (everyByte * byte);
  return (differences - everyByte) & ~differences & everyHighBit;
}

// The index of the lowest byte whose high bit is set in `marks` (which has
// no other bits set and at least one high bit), on a little-endian machine
// the first such byte in memory: the lowest mark alone, times a multiplier
// whose top byte then holds that index.
inline std::size_t lowestMarkedByte(std::uint64_t marks) {
  const std::uint64_t lowest = marks & (~marks + 1);
  return static_cast<std::size_t>(((lowest >> 7) * 0x0001020304050607u) >> 56);
}

// The first quotation mark or backslash in [p, end), or `end`: sixteen
// bytes at a time where the processor has SSE2 (every x86-64 one does),
// else eight at a time, the last few one by one.
inline const char* findQuoteOrBackslash(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quotes = _mm_set1_epi8('"');
  const __m128i backslashes = _mm_set1_epi8('\\');
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int marks = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, quotes), _mm_cmpeq_epi8(bytes, backslashes)));
    if (marks != 0) return p + __builtin_ctz(static_cast<unsigned>(marks));
    p += 16;
  }
#endif
  if (isLittleEndian()) {
    while (end - p >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, p, sizeof word);
      const std::uint64_t marks = markBytes(word, '"') | markBytes(word, '\\');
      if (marks != 0) return p + lowestMarkedByte(marks);
      p += 8;
    }
  }
  while (p != end && *p != '"' && *p != '\\') ++p;
  return p;
}

// Copies the bytes from `in` to `out` up to the first quotation mark or
// backslash or up to `stop`, whichever comes first, and moves both on by
// as many. `out` must have room for `stop - in` bytes.
inline void copyPlainBytes(const char*& in, char*& out, const char* stop) {
  while (stop - in >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, in, sizeof word);
    std::memcpy(out, &word, sizeof word);
    const std::uint64_t marks = markBytes(word, '"') | markBytes(word, '\\');
    if (marks != 0) {
      if (!isLittleEndian()) break;  // the bytes below find the first one
      const std::size_t index = lowestMarkedByte(marks);
      in += index;
      out += index;
      return;
    }
    in += 8;
    out += 8;
  }
  while (in != stop && *in != '"' && *in != '\\') *out++ = *in++;
}

// Numbers: `leadingDigits` counts the decimal digits the word begins with.
// With the bits of "0" flipped in every byte, a digit is 0 to 9 and anything
// else 10 or more; adding 0x76 then sets the high bit of every byte of 10 to
// 0x7F, and the byte itself has it from 0x80 on. Only a byte that is no digit can
// carry into the one after it, so the first mark is exact.
inline std::size_t leadingDigits(std::uint64_t word) {
  const std::uint64_t offsets = word ^ 0x3030303030303030u;
  const std::uint64_t marks = ((offsets + 0x7676767676767676u) | offsets) & everyHighBit;
  if (marks == 0) return 8;
#if defined(__GNUC__)
  return static_cast<std::size_t>(__builtin_ctzll(marks)) / 8;
#else
  return lowestMarkedByte(marks);
#endif
}

// The value of the first `count` (0 to 8) bytes of `word`, which are
// digits: moved to the top of the word, the rest zero, and then combined
// pairwise in three multiplications.
inline std::uint64_t digitsValue(std::uint64_t word, std::size_t count) {
  if (count == 0) return 0;
  std::uint64_t value = (word - 0x3030303030303030u) << (8 * (8 - count));
  value = value * 10 + (value >> 8);
  value = (((value & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
           (((value >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
          32;
  return value;
}

inline constexpr std::uint64_t powersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

}  // namespace corvane::json_bytes
