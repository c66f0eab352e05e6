#include "tests/support/json_reference/json_cursor.h"

#include <cfloat>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace corvane::reference {
namespace {

bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Powers of ten that a double holds exactly.
constexpr double exactPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// Up to 15 decimal digits always fit a double's 53-bit mantissa.
constexpr std::ptrdiff_t maxExactDigits = 15;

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

  // The shape is: an optional sign, digits, an optional "." with digits,
  // and, once a digit has been seen, an optional "e" or "E" with an optional
  // sign and digits; each part may be empty.
  const char* const first = text_.data() + position_;
  const char* const last = text_.data() + text_.size();
  const char* p = first;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  // The mantissa digits as an integer; exact while there are at most
  // `maxExactDigits` of them (leading zeros included), which is all the
  // exact conversion below uses.
  std::uint64_t digits = 0;
  const char* const integerStart = p;
  for (; p != last && isDigit(*p); ++p) digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
  std::ptrdiff_t mantissaDigits = p - integerStart;
  std::ptrdiff_t fractionDigits = 0;
  if (p != last && *p == '.') {
    const char* const fractionStart = ++p;
    for (; p != last && isDigit(*p); ++p) digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
    fractionDigits = p - fractionStart;
    mantissaDigits += fractionDigits;
  }
  const bool mantissaDigit = mantissaDigits > 0;
  bool exponentMark = false;
  bool exponentDigit = false;
  if (p != last && (*p == 'e' || *p == 'E') && mantissaDigit) {
    exponentMark = true;
    ++p;
    if (p != last && (*p == '+' || *p == '-')) ++p;
    const char* const exponentStart = p;
    while (p != last && isDigit(*p)) ++p;
    exponentDigit = p != exponentStart;
  }
  position_ = static_cast<std::size_t>(p - text_.data());
  if (p == last) ended_ = true;

  if (!mantissaDigit || (exponentMark && !exponentDigit)) {
    value = 0;
    failed_ = true;
    return false;
  }

  // Both the digits and the power of ten are exact here, so one division
  // rounds correctly, as the full conversion would (given arithmetic in
  // plain double precision).
  if (FLT_EVAL_METHOD == 0 && !exponentMark && mantissaDigits <= maxExactDigits) {
    double magnitude = static_cast<double>(digits);
    if (fractionDigits > 0) magnitude /= exactPowersOfTen[fractionDigits];
    value = negative ? -magnitude : magnitude;
    return true;
  }

  // from_chars takes no leading "+", and reports values beyond the range
  // without a result; the stream gives the largest finite value for a value
  // too large and zero for a value too small.
  std::string_view run(first, static_cast<std::size_t>(p - first));
  if (run[0] == '+') run.remove_prefix(1);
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

}  // namespace corvane::reference
