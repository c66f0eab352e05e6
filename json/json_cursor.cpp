#include "json/json_cursor.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace corvane {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Whether a well-formed number text `run` (no leading "+") that does not fit
// a double is too large rather than too small. The two cases lie hundreds of
// decimal orders apart, so the position of the first significant digit
// relative to the point, shifted by the exponent, tells them apart.
bool exceedsRange(std::string_view run) {
  std::size_t i = run.empty() || run[0] != '-' ? 0 : 1;
  long long order = 0;  // decimal order of the first significant digit, plus one
  bool significant = false;
  for (; i < run.size() && isDigit(run[i]); ++i) {
    if (run[i] != '0') significant = true;
    if (significant) ++order;
  }
  if (i < run.size() && run[i] == '.') {
    for (++i; i < run.size() && isDigit(run[i]); ++i) {
      if (run[i] != '0') significant = true;
      if (!significant) --order;
    }
  }
  if (i < run.size() && (run[i] == 'e' || run[i] == 'E')) {
    ++i;
    const bool negative = i < run.size() && run[i] == '-';
    if (i < run.size() && (run[i] == '-' || run[i] == '+')) ++i;
    long long exponent = 0;
    constexpr long long saturation = 1000000000;
    for (; i < run.size() && isDigit(run[i]); ++i) {
      if (exponent < saturation) exponent = exponent * 10 + (run[i] - '0');
    }
    order += negative ? -exponent : exponent;
  }
  return order > 0;
}

}  // namespace

void JsonCursor::skipWhitespace() {
  if (!good()) return;
  while (position_ < text_.size() && isSpace(text_[position_])) ++position_;
  if (position_ == text_.size()) ended_ = true;
}

bool JsonCursor::get(char& c) {
  if (!good() || position_ == text_.size()) {
    failed_ = true;
    if (position_ == text_.size()) ended_ = true;
    return false;
  }
  c = text_[position_++];
  return true;
}

int JsonCursor::peek() {
  if (!good()) return -1;
  if (position_ == text_.size()) {
    ended_ = true;
    return -1;
  }
  return static_cast<unsigned char>(text_[position_]);
}

bool JsonCursor::enterNesting() {
  if (tooDeep_ || depth_ >= maxJsonNesting) {
    tooDeep_ = true;
    return false;
  }
  ++depth_;
  return true;
}

// The characters taken are those the stream's numeric extraction gathers
// before converting: it looks at one character at a time and stops at the
// first one that cannot continue the number, without giving back what it
// took. Whether the gathered text is a number then decides success.
bool JsonCursor::extractNumber(double& value) {
  if (!good()) {
    failed_ = true;
    return false;
  }
  skipWhitespace();
  if (ended_) {
    failed_ = true;
    return false;
  }

  const std::size_t start = position_;
  const std::size_t end = text_.size();
  std::size_t i = start;
  bool mantissaDigit = false;
  bool point = false;
  bool exponentMark = false;
  bool exponentDigit = false;
  if (text_[i] == '+' || text_[i] == '-') ++i;
  while (i < end) {
    const char c = text_[i];
    if (isDigit(c)) {
      (exponentMark ? exponentDigit : mantissaDigit) = true;
      ++i;
    } else if (c == '.' && !point && !exponentMark) {
      point = true;
      ++i;
    } else if ((c == 'e' || c == 'E') && !exponentMark && mantissaDigit) {
      exponentMark = true;
      ++i;
      if (i < end && (text_[i] == '+' || text_[i] == '-')) ++i;
    } else {
      break;
    }
  }
  position_ = i;
  if (i == end) ended_ = true;

  if (!mantissaDigit || (exponentMark && !exponentDigit)) {
    value = 0;
    failed_ = true;
    return false;
  }

  // from_chars takes no leading "+", and reports values beyond the range
  // without a result; the stream gives the largest finite value for a value
  // too large and zero for a value too small.
  std::string_view run = text_.substr(start, i - start);
  if (run[0] == '+') run.remove_prefix(1);
  const bool negative = run[0] == '-';
  double converted = 0;
  const std::from_chars_result result = std::from_chars(run.data(), run.data() + run.size(), converted);
  if (result.ec == std::errc::result_out_of_range) {
    if (exceedsRange(run)) {
      value = negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
      failed_ = true;
      return false;
    }
    value = negative ? -0.0 : 0.0;
    return true;
  }
  if (result.ec != std::errc() || result.ptr != run.data() + run.size()) {
    value = 0;
    failed_ = true;
    return false;
  }
  value = converted;
  return true;
}

}  // namespace corvane
