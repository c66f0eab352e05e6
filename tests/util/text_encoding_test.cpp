#include "util/text_encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane {
namespace {

TEST(CodePageByName, TakesTheListedNamesInAnyCaseWithOrWithoutHyphens) {
  struct Row {
    const char* name;
    std::optional<unsigned> codePage;
  };
  const Row rows[] = {
      {"UTF-8", 0u},         {"utf8", 0u},          {"CP1251", 1251u},      {"cp1250", 1250u},
      {"CP866", 866u},       {"KOI8-R", 20866u},    {"koi8r", 20866u},      {"KOI8-U", 21866u},
      {"ISO-8859-1", 28591u}, {"iso88591", 28591u}, {"ISO-8859-15", 28605u}, {"ISO8859-16", 28606u},
      {"ISO-8859-12", std::nullopt}, {"CP1249", std::nullopt}, {"WINDOWS-1251", std::nullopt},
      {"", std::nullopt},    {"UTF-16", std::nullopt}, {"CP 1251", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(codePageByName(row.name), row.codePage);
  }
  EXPECT_EQ(codePageName(20866), "KOI8-R");
}

TEST(ValidUtf8, ReplacesEachMaximalInvalidPartOnce) {
  struct Row {
    std::string in;
    std::string out;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Row rows[] = {
      {"Zo\xC3\xAB \xE2\x80\x93 \xE6\x97\xA5", "Zo\xC3\xAB \xE2\x80\x93 \xE6\x97\xA5"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\x80z", "a" + fffd + "z"},
      {"\xC3", fffd},                       // cut at the end
      {"\xE2\x80z", fffd + "z"},            // cut in the middle: one replacement
      {"\xC0\xAF", fffd + fffd},            // overlong
      {"\xED\xA0\x80", fffd + fffd + fffd},  // a surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
      {"\xFF", fffd},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(validUtf8(row.in), row.out);
    EXPECT_EQ(isValidUtf8(row.in), row.in == row.out);
  }
}

TEST(TextEncoding, ConvertsEachCodePagesOwnLettersBothWays) {
  struct Row {
    const char* encoding;
    std::string utf8;
    std::string encoded;
  };
  const Row rows[] = {
      {"CP1251", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xCF\xF0\xE8\xE2\xE5\xF2"},  // Привет
      {"CP1251", "\xE2\x82\xAC", "\x88"},                                                           // euro
      {"KOI8-R", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xF0\xD2\xC9\xD7\xC5\xD4"},
      {"CP866", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\x8F\xE0\xA8\xA2\xA5\xE2"},
      {"KOI8-U", "\xD1\x97\xD1\x94\xD1\x96\xD2\x91", "\xA7\xA4\xA6\xAD"},  // ї є і ґ
      {"CP1250", "\xC5\x81\xC3\xB3\x64\xC5\xBA", "\xA3\xF3\x64\x9F"},       // Łódź
      {"CP1250", "\xC4\x8D\xC5\x99", "\xE8\xF8"},                           // čř
      {"CP1252", "Zo\xC3\xAB \xE2\x82\xAC", "Zo\xEB \x80"},                 // Zoë €
      {"ISO-8859-2", "\xC5\x81\xC5\xBA", "\xA3\xBC"},
      {"ISO-8859-15", "\xE2\x82\xAC", "\xA4"},
      {"ISO-8859-1", "caf\xC3\xA9", "caf\xE9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.encoding);
    const std::optional<TextEncoding> encoding = TextEncoding::open(*codePageByName(row.encoding));
    ASSERT_TRUE(encoding.has_value());
    EXPECT_EQ(encoding->fromUtf8(row.utf8), row.encoded);
    EXPECT_EQ(encoding->toUtf8(row.encoded), row.utf8);
  }
}

TEST(TextEncoding, MarksWhatCannotBeConverted) {
  const TextEncoding cp1251 = *TextEncoding::open(1251);
  // Characters the code page lacks, and broken UTF-8, become one "?" each.
  EXPECT_EQ(cp1251.fromUtf8("a\xE6\x97\xA5z \xC3\xAB"), "a?z ?");
  EXPECT_EQ(cp1251.fromUtf8("\xC3|\x80|\xE2\x82"), "?|?|?");
  // The one byte CP1251 leaves undefined, whatever the system maps it to.
  EXPECT_EQ(cp1251.toUtf8("a\x98z"), "a\xEF\xBF\xBDz");
  const TextEncoding latin1 = *TextEncoding::open(28591);
  EXPECT_EQ(latin1.fromUtf8("\xE2\x82\xAC"), "?");
  // ISO-8859-1 has a character for every byte: nothing is lost.
  std::string every;
  for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
  EXPECT_EQ(latin1.fromUtf8(latin1.toUtf8(every)), every);
}

TEST(TextEncoding, EveryDefinedByteOfEveryCodePageTheSystemHasRoundTrips) {
  const char* const names[] = {"CP1250", "CP1251", "CP1252", "CP1253", "CP1254", "CP1255", "CP1256",
                               "CP1257", "CP866", "KOI8-R", "KOI8-U", "ISO-8859-1", "ISO-8859-2",
                               "ISO-8859-5", "ISO-8859-7", "ISO-8859-9", "ISO-8859-15"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::optional<TextEncoding> encoding = TextEncoding::open(*codePageByName(name));
    ASSERT_TRUE(encoding.has_value()) << "the system cannot convert " << name;
    for (int byte = 0; byte < 256; ++byte) {
      const std::string one(1, static_cast<char>(byte));
      const std::string utf8 = encoding->toUtf8(one);
      EXPECT_TRUE(isValidUtf8(utf8));
      if (utf8 != "\xEF\xBF\xBD") {
        EXPECT_EQ(encoding->fromUtf8(utf8), one) << byte;
      }
    }
  }
  const TextEncoding utf8;
  EXPECT_TRUE(utf8.isUtf8());
  EXPECT_EQ(utf8.fromUtf8("\xFF"), "\xFF");
  EXPECT_EQ(utf8.toUtf8("\xFF"), "\xFF");
}

}  // namespace
}  // namespace corvane
