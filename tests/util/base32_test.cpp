#include "util/base32.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(Base32, EncodesAndDecodesTheStandardVectors) {
  // The standard's vectors, without their "=" padding.
  const struct {
    const char* bytes;
    const char* text;
  } rows[] = {
      {"", ""},           {"f", "MY"},          {"fo", "MZXQ"},         {"foo", "MZXW6"},
      {"foob", "MZXW6YQ"}, {"fooba", "MZXW6YTB"}, {"foobar", "MZXW6YTBOI"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bytes);
    EXPECT_EQ(base32Encode(row.bytes), row.text);
    std::string bytes = "left over";
    EXPECT_TRUE(base32Decode(row.text, bytes));
    EXPECT_EQ(bytes, row.bytes);
  }
}

TEST(Base32, ReadsBackEveryByteValueAtEveryLength) {
  std::string all;
  for (int value = 0; value < 256; ++value) all.push_back(static_cast<char>(value));
  for (std::size_t length = 0; length <= 26; ++length) {
    SCOPED_TRACE(length);
    const std::string bytes = all.substr(all.size() - length) + all.substr(0, 3 * length);
    const std::string text = base32Encode(bytes);
    EXPECT_EQ(text.size(), (bytes.size() * 8 + 4) / 5);
    EXPECT_EQ(text.find_first_not_of(base32Alphabet), std::string::npos);
    std::string decoded;
    EXPECT_TRUE(base32Decode(text, decoded));
    EXPECT_EQ(decoded, bytes);
  }
}

TEST(Base32, ReadsLowerCaseAsUpperCase) {
  std::string bytes;
  EXPECT_TRUE(base32Decode("mzxw6ytboi", bytes));
  EXPECT_EQ(bytes, "foobar");
  EXPECT_TRUE(base32Decode("MzXw6YtBoI", bytes));
  EXPECT_EQ(bytes, "foobar");
}

TEST(Base32, DropsTheBitsOfAnIncompleteLastByte) {
  const struct {
    const char* text;
    const char* bytes;
  } rows[] = {
      {"A", ""},              // 5 bits: no whole byte
      {"M7", "g"},            // the low 2 bits of '7' are set
      {"MZX", "f"},           // 15 bits: one byte and 7 bits
      {"MZXW6YTBOJ", "foobar"},  // 'J' differs from the 'I' it stands for only in unused bits
      {"MZXW6YTBO", "fooba"},  // 45 bits: five bytes and the 5 bits of the "O"
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    std::string bytes;
    EXPECT_TRUE(base32Decode(row.text, bytes));
    EXPECT_EQ(bytes, row.bytes);
  }
}

TEST(Base32, RefusesTextWithAnyOtherCharacter) {
  const std::string texts[] = {
      "MY======",      // padding
      "MZXW6=",        "MZ XW",   " MZXW", "MZXW\n", "MZXW6YTBOI\r",
      "0",             "1",       "8",     "9",     "@",       "[",  "`",  "{",
      std::string("MZ\0X", 4),  "MZ\xC3\x89",  "\xFF",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::string bytes = "left over";
    EXPECT_FALSE(base32Decode(text, bytes));
    EXPECT_EQ(bytes, "");
  }
}

}  // namespace
}  // namespace corvane
