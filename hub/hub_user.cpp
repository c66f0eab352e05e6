#include "hub/hub_user.h"

#include <cstddef>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane {
namespace {

constexpr std::size_t myInfoFieldCount = 6;

// Where `byte` occurs in `text`: the first `max` positions go to
// `positions`, and the result is how many there are, counted up to
// `max + 1` (so a result above `max` means "more than `max`"). Sixteen
// bytes are compared at once where the processor has the instructions for
// it (every x86-64 has), then eight at a time: the fields of user
// information are short, and one library search per field costs more than
// the field.
std::size_t findEach(std::string_view text, char byte, std::size_t* positions, std::size_t max) {
  std::size_t found = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(byte);
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    // Bit n is set where byte n of the sixteen is `byte`.
    unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
    while (hits != 0) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(hits));
      if (found < max) positions[found] = at;
      if (++found > max) return found;
      hits &= hits - 1;
    }
  }
#endif
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7full;
  const std::uint64_t pattern = ones * static_cast<unsigned char>(byte);
  for (; i + 8 <= text.size(); i += 8) {
    // The first byte in memory is to be the word's lowest.
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) word = __builtin_bswap64(word);
    const std::uint64_t x = word ^ pattern;
    // The high bit of each byte of `hits` is set exactly where `x` is zero;
    // no carry crosses from one byte to the next.
    std::uint64_t hits = ~(((x & low7) + low7) | x | low7);
    while (hits != 0) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(hits)) / 8;
      if (found < max) positions[found] = at;
      if (++found > max) return found;
      hits &= hits - 1;
    }
  }
  for (; i < text.size(); ++i) {
    if (text[i] != byte) continue;
    if (found < max) positions[found] = i;
    if (++found > max) return found;
  }
  return found;
}

bool isCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::int64_t parseShareSize(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Up to 19 significant digits fit an unsigned 64-bit number; more are
  // out of range whatever they are, so the loop needs no overflow test.
  constexpr std::size_t maxUnsignedDigits = 19;
  while (i < text.size() && text[i] == '0') ++i;
  std::uint64_t magnitude = 0;
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    if (digits < maxUnsignedDigits) {
      magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
    }
  }
  constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  constexpr std::uint64_t highestMagnitude = static_cast<std::uint64_t>(highest);
  if (digits > maxUnsignedDigits) return negative ? -highest - 1 : highest;
  if (!negative) {
    return magnitude > highestMagnitude ? highest : static_cast<std::int64_t>(magnitude);
  }
  // The lowest value's magnitude is one more than the highest's.
  if (magnitude > highestMagnitude) return -highest - 1;
  return -static_cast<std::int64_t>(magnitude);
}

ParsedMyInfo parseMyInfo(std::string_view arguments) {
  ParsedMyInfo parsed;
  std::size_t ends[myInfoFieldCount];  // where each field's `$` is
  if (findEach(arguments, '$', ends, myInfoFieldCount) != myInfoFieldCount) return parsed;

  // Only the first three space-ended words matter, so the description
  // (the longest part) is not searched beyond its third space.
  const std::string_view nickAndDescription = arguments.substr(ends[0] + 1, ends[1] - ends[0] - 1);
  std::size_t spaces[3];
  const std::size_t spaceCount = findEach(nickAndDescription, ' ', spaces, 3);
  parsed.wellFormed = spaceCount >= 2;
  if (parsed.wellFormed) {
    parsed.user.nick = nickAndDescription.substr(spaces[0] + 1, spaces[1] - spaces[0] - 1);
    // A non-empty third word: a space ends it, and it does not begin with one.
    if (spaceCount >= 3 && spaces[2] > spaces[1] + 1) {
      parsed.user.description = nickAndDescription.substr(spaces[1] + 1);
    }
  }
  parsed.user.shareSize = parseShareSize(arguments.substr(ends[4] + 1, ends[5] - ends[4] - 1));
  return parsed;
}

}  // namespace corvane
