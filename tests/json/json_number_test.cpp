#include "json/json_number.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace corvane {
namespace {

// What one extraction of a double left behind.
struct Extraction {
  std::size_t consumed;
  bool failed;
  bool ended;
  std::uint64_t valueBits;  // compared bit for bit: signed zeros and untouched values count
};

constexpr double untouched = 12345.678;

std::uint64_t bitsOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

Extraction extractWithStream(const std::string& text) {
  std::istringstream stream(text);
  double value = untouched;
  stream >> value;
  const bool failed = stream.fail();
  const bool ended = stream.eof();
  stream.clear();
  const auto consumed = static_cast<std::size_t>(static_cast<std::streamoff>(stream.tellg()));
  return {consumed, failed, ended, bitsOf(value)};
}

Extraction extractWithReader(const std::string& text) {
  double value = untouched;
  const NumberExtraction extraction = extractNumber(text, value);
  return {extraction.consumed, extraction.failed, extraction.consumed == text.size(), bitsOf(value)};
}

void expectSameAsStream(const std::string& text) {
  const Extraction expected = extractWithStream(text);
  const Extraction actual = extractWithReader(text);
  if (expected.consumed == actual.consumed && expected.failed == actual.failed &&
      expected.ended == actual.ended && expected.valueBits == actual.valueBits) {
    return;
  }
  double expectedValue = 0;
  double actualValue = 0;
  std::memcpy(&expectedValue, &expected.valueBits, sizeof expectedValue);
  std::memcpy(&actualValue, &actual.valueBits, sizeof actualValue);
  ADD_FAILURE() << "input \"" << text << "\": stream consumed " << expected.consumed << " failed "
                << expected.failed << " ended " << expected.ended << " value "
                << testing::PrintToString(expectedValue) << "; reader consumed " << actual.consumed
                << " failed " << actual.failed << " ended " << actual.ended << " value "
                << testing::PrintToString(actualValue);
}

TEST(ExtractNumber, MatchesStreamExtractionOnChosenCases) {
  const char* const cases[] = {
      "", " ", " \t\n\v\f\r", "0", "-0", "+0", "00012", "+1", "-1", "01", ".5", "-.5", "+.5",
      "5.", "5.e3", ".e5", "e5", "E5", "+", "-", ".", "+.", "-.", "--1", "+-1", "-+1", "1e",
      "1E", "1e+", "1e-", "1ex", "1e+x", "1e5", "1E-5", "1e5e2", "1e5.3", "1.5.3", "1..5", "1-2",
      "1+2", "0x1p3", "0x", "nan", "inf", "-inf", "infinity", "1,5", "1 5", "  -x", "-true",
      "12abc", "1e999", "-1e999", "1e400", "-1e400", "1e-400", "-1e-400", "2e-324", "3e-324",
      "-2.4703282292062328e-324", "2.4703282292062327e-324", "4.9406564584124654e-324",
      "2.2250738585072014e-308", "2.2250738585072011e-308", "1.7976931348623157e308",
      "1.7976931348623158e308", "1.7976931348623159e308", "-1.7976931348623159e308",
      "1e99999999999999999999", "1e-99999999999999999999", "0e99999999999999999999",
      "0.0000000000000000000000000000001e-300", "100000000000000000000000000000000e300",
      "0.000000000000000000000000000000000000000000000000000000000000000000000000000000001e-250",
      "9007199254740993", "9007199254740992.5", "0.1", "0.30000000000000004",
      "123456789012345678901234567890", "1.00000000000000011102230246251565404236316680908203125",
      "1.00000000000000011102230246251565404236316680908203124", "  42", "\n-3.25}", "7]",
      "411.9,", "1e5 ", "-", "000", "000.000e000", ".000", "0.", "-0.e-0",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    expectSameAsStream(text);
  }
}

TEST(ExtractNumber, MatchesStreamExtractionOnGeneratedText) {
  std::mt19937_64 random(20240611);
  const std::string alphabet = "0123456789+-.eE x0";
  for (int n = 0; n < 200000; ++n) {
    std::string text;
    const int length = static_cast<int>(random() % 11);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    expectSameAsStream(text);
  }
}

TEST(ExtractNumber, ConvertsLikeStreamAcrossTheWholeRange) {
  std::mt19937_64 random(77);
  char buffer[64];
  for (int n = 0; n < 100000; ++n) {
    // Decimal texts with up to 30 digits and exponents reaching past both
    // ends of the range, so rounding, subnormals and overflow all occur.
    std::string text = random() % 2 ? "-" : "";
    const int digits = 1 + static_cast<int>(random() % 30);
    const int point = static_cast<int>(random() % (digits + 1));
    for (int i = 0; i < digits; ++i) {
      if (i == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    const int exponent = static_cast<int>(random() % 700) - 350;
    std::snprintf(buffer, sizeof buffer, "e%d", exponent);
    text += buffer;
    expectSameAsStream(text);

    // Doubles of any bit pattern, printed at precisions around the shortest
    // exact one.
    std::uint64_t bits = random();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    for (const int precision : {15, 16, 17}) {
      std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
      expectSameAsStream(buffer);
    }
  }
}

}  // namespace
}  // namespace corvane
