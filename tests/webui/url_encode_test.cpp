/*
 * Runs two percent-encoders over tables of inputs and expected outputs: urlEncode is expected to
 * spare just letters and digits, encodeTokenForPath to spare "-", ".", "_" and "~" as well, and
 * both rewrite their argument in place.
 */
#include "webui/url_encode.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(UrlEncode, KeepsOnlyLettersAndDigits) {
  struct Row {
    std::string text;
    std::string encoded;
  };
  // The explicit length 3 keeps the NUL inside the "a\0b" row; built from the bare literal, the
  // string would end after "a".
  const Row rows[] = {
      {"", ""},
      {"AZaz09", "AZaz09"},
      {" :/", "%20%3A%2F"},
      {"-._~", "%2D%2E%5F%7E"},
      {"\n", "%0A"},
      {"\xe9", "%E9"},
      {std::string("a\0b", 3), "a%00b"},
      {"http://host.example/a b.torrent?x=1&y=2",
       "http%3A%2F%2Fhost%2Eexample%2Fa%20b%2Etorrent%3Fx%3D1%26y%3D2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.encoded);
    std::string text = row.text;
    urlEncode(text);
    EXPECT_EQ(text, row.encoded);
  }
}

TEST(EncodeTokenForPath, KeepsUrlSafeBytesAndEncodesTheRest) {
  struct Row {
    std::string token;
    std::string encoded;
  };
  const Row rows[] = {
      {"Dg4k-ZbNfJ_uXGuW3yVm_4Nb0WJfoM1s", "Dg4k-ZbNfJ_uXGuW3yVm_4Nb0WJfoM1s"},
      {"a.b~c", "a.b~c"},
      {"a+b/c=", "a%2Bb%2Fc%3D"},
      {"two words\r\n", "two%20words%0D%0A"},
      {"\xff", "%FF"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.token);
    std::string token = row.token;
    encodeTokenForPath(token);
    EXPECT_EQ(token, row.encoded);
  }
}

}  // namespace
}  // namespace corvane
