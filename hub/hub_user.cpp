#include "hub/hub_user.h"

#include <cstddef>
#include <limits>

#include "hub/framing.h"

namespace corvane {
namespace {

constexpr std::size_t myInfoFieldCount = 6;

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
  // Accumulated as a negative number, whose range reaches one further than
  // the positive one, so the lowest value needs no special case.
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  bool saturated = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    if (value < (lowest + digit) / 10) {
      saturated = true;
      break;
    }
    value = value * 10 - digit;
  }
  if (saturated) return negative ? lowest : std::numeric_limits<std::int64_t>::max();
  if (negative) return value;
  return value == lowest ? std::numeric_limits<std::int64_t>::max() : -value;
}

ParsedMyInfo parseMyInfo(std::string_view arguments) {
  ParsedMyInfo parsed;
  std::string_view fields[myInfoFieldCount];
  std::size_t fieldCount = 0;
  forEachTerminated(arguments, "$", [&](std::string_view field) {
    if (fieldCount < myInfoFieldCount) fields[fieldCount] = field;
    ++fieldCount;
  });
  if (fieldCount != myInfoFieldCount) return parsed;

  const std::string_view nickAndDescription = fields[1];
  std::string_view words[3];
  std::size_t wordCount = 0;
  forEachTerminated(nickAndDescription, " ", [&](std::string_view word) {
    if (wordCount < 3) words[wordCount] = word;
    ++wordCount;
  });
  parsed.wellFormed = wordCount >= 2;
  if (parsed.wellFormed) {
    parsed.user.nick = std::string(words[1]);
    if (wordCount >= 3 && !words[2].empty()) {
      parsed.user.description =
          std::string(nickAndDescription.substr(words[0].size() + words[1].size() + 2));
    }
  }
  parsed.user.shareSize = parseShareSize(fields[5]);
  return parsed;
}

}  // namespace corvane
