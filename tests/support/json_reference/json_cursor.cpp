#include "tests/support/json_reference/json_cursor.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <system_error>

namespace corvane::reference {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSign(char c) { return c == '+' || c == '-'; }

// Whether a number text that no double can hold is too large rather than too
// small. The stream extraction that the cursor imitates is asked: beyond the
// range it gives the largest finite double (or an infinity), below it zero or
// a subnormal, so however it rounds, its result lies on the right side of 1.
bool isTooLarge(std::string_view run) {
  std::istringstream stream{std::string(run)};
  stream.imbue(std::locale::classic());
  double value = 0;
  stream >> value;
  return std::fabs(value) >= 1;
}

}  // namespace

bool JsonCursor::enterNesting() {
  if (tooDeep_ || depth_ >= maxJsonNesting) {
    tooDeep_ = true;
    return false;
  }
  ++depth_;
  return true;
}

// The characters are gathered as the stream's numeric extraction gathers
// them: one at a time, each taken while it can continue a number, without
// giving back what it took. Only then does the gathered text decide whether
// there is a number, and which.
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
  std::size_t end = start;
  if (isSign(text_[end])) ++end;
  bool mantissaDigit = false;
  bool point = false;
  bool exponent = false;
  bool exponentDigit = false;
  for (; end < text_.size(); ++end) {
    const char c = text_[end];
    if (isDigit(c) && exponent) {
      exponentDigit = true;
    } else if (isDigit(c)) {
      mantissaDigit = true;
    } else if (c == '.' && !point && !exponent) {
      point = true;
    } else if ((c == 'e' || c == 'E') && mantissaDigit && !exponent) {
      exponent = true;
      if (end + 1 < text_.size() && isSign(text_[end + 1])) ++end;
    } else {
      break;
    }
  }
  position_ = end;
  if (position_ == text_.size()) ended_ = true;

  if (!mantissaDigit || (exponent && !exponentDigit)) {
    value = 0;
    failed_ = true;
    return false;
  }

  // from_chars converts correctly rounded and takes no leading "+". Beyond
  // the range it gives no value; the stream gives the largest finite double
  // of the sign for a value too large (and fails), and for a value too small
  // the nearest double: a zero, since from_chars gives every subnormal.
  std::string_view run = text_.substr(start, end - start);
  const bool negative = run[0] == '-';
  if (run[0] == '+') run.remove_prefix(1);
  double converted = 0;
  const std::from_chars_result result = std::from_chars(run.data(), run.data() + run.size(), converted);
  if (result.ec == std::errc::result_out_of_range) {
    if (isTooLarge(run)) {
      value = negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
      failed_ = true;
      return false;
    }
    value = negative ? -0.0 : 0.0;
    return true;
  }
  // Every run of the shape gathered above converts whole; anything else
  // would be no number.
  if (result.ec != std::errc() || result.ptr != run.data() + run.size()) {
    value = 0;
    failed_ = true;
    return false;
  }
  value = converted;
  return true;
}

}  // namespace corvane::reference
