/*
 * Checks base64Encode against fixed pairs of bytes and text, covering the padding and bytes above
 * 0x7f.
 */
#include "webui/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(Base64Encode, MatchesStandardVectorsWithPadding) {
  struct Row {
    std::string bytes;
    std::string text;
  };
  // One byte left over after the groups of three gives "==", two give "=", and none gives no
  // padding.
  const Row rows[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"foobar", "Zm9vYmFy"},
      {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
      {"Guest:", "R3Vlc3Q6"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes);
    EXPECT_EQ(base64Encode(row.bytes), row.text);
  }
}

TEST(Base64Encode, TakesBytesAboveSevenBitsAsUnsigned) {
  struct Row {
    std::string bytes;
    std::string text;
  };
  // A sign-extended 0xff would spill into neighbouring characters. The row with a zero byte passes
  // its length, because a plain literal would end there.
  const Row rows[] = {
      {"\xff", "/w=="},
      {"\x80\xff", "gP8="},
      {"\x80\xff\xfe", "gP/+"},
      {std::string("\x00\xfb\xff", 3), "APv/"},
      {"\xc3\xa9t\xc3\xa9", "w6l0w6k="},  // "été" in UTF-8
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(base64Encode(row.bytes), row.text);
  }
}

}  // namespace
}  // namespace corvane
