#include "net/key_print.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(KeyPrint, IsTheBase32OfTheSha256OfTheGivenBytes) {
  // Digests from an independent tool, in base32 without padding.
  struct Row {
    std::string bytes;
    const char* print;
  };
  const Row rows[] = {
      {"", "SHA256/4OYMIQUY7QOBJGX36TEJS35ZEQT24QPEMSNZGTFESWMRW6CSXBKQ"},
      {"abc", "SHA256/XJ4BNP4PAHH6UQKBIDPF3LRCEOYAGYNDSYLXVHFUCD7WD4QACWWQ"},
      {std::string("\0\x30\x82", 3), nullptr},  // any bytes, zero bytes among them
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes);
    const std::string print = keyPrintOf(row.bytes);
    if (row.print != nullptr) {
      EXPECT_EQ(print, row.print);
    }
    std::string canonical;
    EXPECT_TRUE(canonicalKeyPrint(print, canonical)) << print;
    EXPECT_EQ(canonical, print);
  }
}

TEST(KeyPrint, TakesOnlyTheFormAdcWritesWithLettersOfEitherCase) {
  const std::string good = "SHA256/XJ4BNP4PAHH6UQKBIDPF3LRCEOYAGYNDSYLXVHFUCD7WD4QACWWQ";
  struct Row {
    std::string text;
    bool taken;
  };
  const Row rows[] = {
      {good, true},
      {"SHA256/xj4bnp4pahh6uqkbidpf3lrceoyagyndsylxvhfucd7wd4qacwwq", true},
      {"", false},
      {"SHA256/", false},
      {"sha256/XJ4BNP4PAHH6UQKBIDPF3LRCEOYAGYNDSYLXVHFUCD7WD4QACWWQ", false},
      {"SHA1/XJ4BNP4PAHH6UQKBIDPF3LRCEOYAGYNDSYLXVHFUCD7WD4QACWWQ", false},
      {good.substr(0, good.size() - 1), false},  // one character short
      {good + "A", false},                        // one too many
      {good + "====", false},                     // padding is not written
      {"SHA256/XJ4BNP4PAHH6UQKBIDPF3LRCEOYAGYNDSYLXVHFUCD7WD4QACWW1", false},  // 1 is no digit
      {"SHA256/XJ4BNP4PAHH6UQKBIDPF3LRCEOYAGYNDSYLXVHFUCD7WD4QACWW0", false},
      {"SHA256/XJ4BNP4PAHH6UQKBIDPF3LRCEOYAGYNDSYLXVHFUCD7WD4QACWWR", false},  // bits past the digest
      {" " + good, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::string canonical = "untouched";
    EXPECT_EQ(canonicalKeyPrint(row.text, canonical), row.taken);
    EXPECT_EQ(canonical, row.taken ? good : "untouched");
  }
}

}  // namespace
}  // namespace corvane
