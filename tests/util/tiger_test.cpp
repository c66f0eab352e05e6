#include "util/tiger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "util/base32.h"

namespace corvane {
namespace {

// `digest` as upper-case hex, byte by byte.
std::string hexBytes(const TigerDigest& digest) {
  std::string hex;
  for (const std::uint8_t byte : digest) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", byte);
    hex += pair;
  }
  return hex;
}

// `digest` as its authors print a hash: its three 64-bit words in hex,
// most significant digit first, separated by blanks.
std::string hexWords(const TigerDigest& digest) {
  std::string hex;
  for (std::size_t word = 0; word < 3; ++word) {
    if (word > 0) hex += ' ';
    for (std::size_t i = 8; i-- > 0;) {
      char pair[3];
      std::snprintf(pair, sizeof pair, "%02X", digest[word * 8 + i]);
      hex += pair;
    }
  }
  return hex;
}

const std::string fastSoftwareEncryption =
    "Tiger - A Fast New Hash Function, by Ross Anderson and Eli Biham";
const std::string alphabet64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";

TEST(TigerHash, MatchesTheAuthorsVectors) {
  const struct {
    std::string text;
    const char* words;
  } rows[] = {
      {"", "24F0130C63AC9332 16166E76B1BB925F F373DE2D49584E7A"},
      {"abc", "F258C1E88414AB2A 527AB541FFC5B8BF 935F7B951C132951"},
      {"Tiger", "9F00F599072300DD 276ABB38C8EB6DEC 37790C116F9D2BDF"},
      {alphabet64, "87FB2A9083851CF7 470D2CF810E6DF9E B586445034A5A386"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ=abcdefghijklmnopqrstuvwxyz+0123456789",
       "467DB80863EBCE48 8DF1CD1261655DE9 57896565975F9197"},
      {fastSoftwareEncryption, "0C410A042968868A 1671DA5A3FD29A72 5EC1E457D3CDB303"},
      // 119 bytes: the padding just fits behind the message in its block.
      {fastSoftwareEncryption + ", proceedings of Fast Software Encryption 3, Cambridge.",
       "EBF591D5AFA655CE 7F22894FF87F54AC 89C811B6B0DA3193"},
      // 125 bytes: the padding needs a block of its own.
      {fastSoftwareEncryption + ", proceedings of Fast Software Encryption 3, Cambridge, 1996.",
       "3D9AEB03D1BD1A63 57B2774DFD6D5B24 DD68151D503974FC"},
      {alphabet64 + alphabet64, "00B83EB4E53440C5 76AC6AAEE0A74858 25FD15E70A59FFE4"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(hexWords(tigerHash(row.text)), row.words);
  }
}

// Where the length in the padding meets the end of a block, as an
// independent implementation hashes runs of "a" in byte order.
TEST(TigerHash, PadsEveryLengthAroundABlockEnd) {
  const struct {
    std::size_t length;
    const char* bytes;
  } rows[] = {
      {55, "EC03564F7FF39BFBA848B5AB3ECDF21A1EA371549A7A62E3"},
      {56, "45FDD791E96900F7EC26C2923A86F8109A67FB45E50C16C9"},
      {57, "C6B54B166AC10F0903D8F90C7FEFA68317139A9388339D54"},
      {63, "9366604EA109E48ED763CAABB2D5633B4946EB295EF5781A"},
      {64, "7503F313BBEA92EDDCA90C5D3FCC4368237457DF366FB76E"},
      {65, "CBDA40C307784ADA92118D491E32B87BBB8DDC8B4F465682"},
      {128, "8AF53F73F7A1D6B779D8413BED53B9350FC56BF6138A39D8"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.length);
    EXPECT_EQ(hexBytes(tigerHash(std::string(row.length, 'a'))), row.bytes);
  }
}

TEST(TigerHash, GivesItsBytesInTheOrderAdcWritesThem) {
  EXPECT_EQ(hexBytes(tigerHash("")), "3293AC630C13F0245F92BBB1766E16167A4E58492DDE73F3");
  // A tree hash of no data is the Tiger hash of one zero byte: the value
  // ADC clients show for an empty file.
  const TigerDigest emptyFile = tigerHash(std::string(1, '\0'));
  EXPECT_EQ(base32Encode(std::string(emptyFile.begin(), emptyFile.end())),
            "LWPNACQDBZRYXW3VHJVCJ64QBZNGHOHHHZWCLNQ");
}

TEST(TigerHash, HashesAMillionBytes) {
  EXPECT_EQ(hexBytes(tigerHash(std::string(1000000, 'a'))),
            "6DB0E2729CBEAD93D715C6A7D36302E9B3CEE0D2BC314B41");
}

TEST(TigerHasher, GivesTheWholeMessagesHashHoweverItIsCut) {
  std::string message;
  for (int i = 0; i < 200; ++i) message.push_back(static_cast<char>(i * 37 + 11));
  const TigerDigest whole = tigerHash(message);
  for (std::size_t cut = 0; cut <= message.size(); ++cut) {
    SCOPED_TRACE(cut);
    TigerHasher hasher;
    hasher.add(std::string_view(message).substr(0, cut));
    hasher.add("");
    hasher.add(std::string_view(message).substr(cut));
    EXPECT_EQ(hasher.finish(), whole);
  }
  TigerHasher byteByByte;
  for (const char c : message) byteByByte.add(std::string_view(&c, 1));
  EXPECT_EQ(byteByByte.finish(), whole);
}

TEST(TigerHasher, StartsANewMessageAfterFinishing) {
  TigerHasher hasher;
  hasher.add("Tiger");
  EXPECT_EQ(hasher.finish(), tigerHash("Tiger"));
  EXPECT_EQ(hasher.finish(), tigerHash(""));
  hasher.add("abc");
  EXPECT_EQ(hasher.finish(), tigerHash("abc"));
}

}  // namespace
}  // namespace corvane
