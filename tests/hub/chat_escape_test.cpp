#include "hub/chat_escape.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {
namespace {

TEST(ChatEscape, EscapesBarDollarAndAmpersandsThatReadAsEntities) {
  struct Row {
    const char* plain;
    const char* escaped;
  };
  const Row rows[] = {
      {"a|b", "a&#124;b"},
      {"costs $5", "costs &#36;5"},
      {"$|$", "&#36;&#124;&#36;"},
      {"Tom & Jerry", "Tom & Jerry"},
      {"&", "&"},
      {"&amp;", "&amp;amp;"},
      {"&#36;", "&amp;#36;"},
      {"&#124;", "&amp;#124;"},
      {"&#12", "&#12"},
      {"&amp", "&amp"},
      {"&$", "&&#36;"},
      {"&&amp;", "&&amp;amp;"},
      {"", ""},
      {"<bob> hi", "<bob> hi"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.plain);
    EXPECT_EQ(escapeChat(row.plain), row.escaped);
    EXPECT_EQ(unescapeChat(row.escaped), row.plain);
    // Byte by byte, the sizes add up to the escaped text, each byte's own
    // escape standing where its size says.
    const std::string_view plain = row.plain;
    std::size_t at = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
      const std::size_t size = escapedSizeAt(plain, i);
      EXPECT_EQ(unescapeChat(std::string(row.escaped).substr(at, size)), plain.substr(i, 1)) << i;
      at += size;
    }
    EXPECT_EQ(at, std::string(row.escaped).size());
  }
}

// Hubs written in C end a line at a zero byte (a torrent name read from
// "\u0000" holds one): it goes out as U+FFFD and counts as its 3 bytes.
TEST(ChatEscape, ZeroBytesGoOutAsTheReplacementCharacter) {
  using namespace std::string_literals;
  struct Row {
    std::string plain;
    std::string escaped;
  };
  const Row rows[] = {
      {"\0"s, "\xEF\xBF\xBD"},
      {"a\0b"s, "a\xEF\xBF\xBD" "b"},
      {"$\0\0|"s, "&#36;\xEF\xBF\xBD\xEF\xBF\xBD&#124;"},
      {"&\0amp;"s, "&\xEF\xBF\xBD" "amp;"},  // the zero splits what would read as an entity
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.escaped);
    const std::string escaped = escapeChat(row.plain);
    EXPECT_EQ(escaped, row.escaped);
    EXPECT_EQ(escaped.find('\0'), std::string::npos);
    EXPECT_EQ(escapedChatSize(row.plain), escaped.size());
    std::string appended = "x";
    appendEscapedChat(appended, row.plain);
    EXPECT_EQ(appended, "x" + row.escaped);
  }
  // Text from the hub may hold zero bytes; unescaping keeps them.
  EXPECT_EQ(unescapeChat("a\0&#36;\0"s), "a\0$\0"s);
}

TEST(ChatEscape, SizeOfTheEscapedTextIsKnownWithoutBuildingIt) {
  for (const std::string_view plain : {"", "plain", "$|&amp;&#36;&#124;& &#12", "a$$b||c"}) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(escapedChatSize(plain), escapeChat(plain).size());
  }
}

TEST(ChatEscape, UnescapesEntitiesOnceFromLeftToRight) {
  struct Row {
    const char* escaped;
    const char* plain;
  };
  const Row rows[] = {
      {"a&#124;b", "a|b"},
      {"&#36;&#36;", "$$"},
      {"&amp;#36;", "&#36;"},
      {"&amp;amp;", "&amp;"},
      {"&&#36;", "&$"},
      {"&#36", "&#36"},
      {"&#036;", "&#036;"},
      {"&AMP;", "&AMP;"},
      {"a | b $ c", "a | b $ c"},  // raw bytes, as a careless peer sends them, stay
      {"&", "&"},
      {"x&", "x&"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.escaped);
    EXPECT_EQ(unescapeChat(row.escaped), row.plain);
  }
}

// Texts made of the bytes that matter, in every order the generator finds:
// escaping leaves no '$' or '|' and unescaping gives the text back.
TEST(ChatEscape, RoundTripsAnyText) {
  const std::string alphabet = "&#36;124amp|$x";
  std::uint32_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int length = static_cast<int>(state % 12);
    for (int j = 0; j < length; ++j) {
      state = state * 1103515245u + 12345u;
      text.push_back(alphabet[(state >> 16) % alphabet.size()]);
    }
    state = state * 1103515245u + 12345u;
    const std::string escaped = escapeChat(text);
    ASSERT_EQ(escaped.find_first_of("$|"), std::string::npos) << text;
    ASSERT_EQ(unescapeChat(escaped), text) << text;
  }
}

// On a code page the text is converted before it is escaped and after it
// is unescaped; the escapes are ASCII, which every code page keeps, so a
// converted letter next to them changes nothing about them.
TEST(ChatEscapeInEncoding, ConvertsBeforeEscapingAndAfterUnescaping) {
  using namespace std::string_literals;
  const TextEncoding cp1251 = *TextEncoding::open(1251);
  struct Row {
    std::string utf8;
    std::string wire;
  };
  const Row rows[] = {
      {"Привет $5", "\xCF\xF0\xE8\xE2\xE5\xF2 &#36;5"},
      {"й|й", "\xE9&#124;\xE9"},
      {"€&#36;", "\x88&amp;#36;"},
      {"й&amp;", "\xE9&amp;amp;"},
      {"Ёж & ёж", "\xA8\xE6 & \xB8\xE6"},
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.utf8);
    std::string escaped = "x";
    appendEscapedChat(escaped, row.utf8, cp1251);
    EXPECT_EQ(escaped, "x" + row.wire);
    EXPECT_EQ(encodedChatSize(row.utf8, cp1251), row.wire.size());
    std::string unescaped = "x";
    appendUnescapedChat(unescaped, row.wire, cp1251);
    EXPECT_EQ(unescaped, "x" + row.utf8);
  }
  // Only one way: what the code page lacks, invalid UTF-8 and a zero byte
  // go out as "?"; a byte the code page leaves undefined comes in as U+FFFD.
  const Row oneWay[] = {
      {"日本 🎬 ß", "?? ? ?"},
      {"a\0b"s, "a?b"},
      {"\xC3( \xE2\x80$", "?( ?&#36;"},
  };
  for (const Row& row : oneWay) {
    SCOPED_TRACE(row.wire);
    std::string escaped;
    appendEscapedChat(escaped, row.utf8, cp1251);
    EXPECT_EQ(escaped, row.wire);
    EXPECT_EQ(encodedChatSize(row.utf8, cp1251), row.wire.size());
  }
  std::string unescaped;
  appendUnescapedChat(unescaped, "\x98&#36;\xE9", cp1251);
  EXPECT_EQ(unescaped, "\xEF\xBF\xBD$й");
}

// Each character costs its one byte on the wire, charged to its first
// byte; the bytes that continue it cost nothing, so a cut before a byte
// that costs something never splits a character of the wire.
TEST(ChatEscapeInEncoding, ChargesEachCharacterToItsFirstByte) {
  using namespace std::string_literals;
  const TextEncoding cp1251 = *TextEncoding::open(1251);
  struct Row {
    std::string text;
    std::vector<std::size_t> sizes;
  };
  const Row rows[] = {
      {"aй$", {1, 1, 0, 5}},
      {"€|🎬", {1, 0, 0, 6, 1, 0, 0, 0}},
      {"&amp;\0"s, {5, 1, 1, 1, 1, 1}},
      {"\xE2\x80z\x80", {1, 0, 1, 1}},  // a cut sequence and a stray byte: one "?" each
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::vector<std::size_t> sizes;
    escapedSizes(row.text, cp1251, sizes);
    EXPECT_EQ(sizes, row.sizes);
  }
  // With UTF-8 every byte costs what `escapedSizeAt` says.
  std::vector<std::size_t> sizes;
  escapedSizes("aй$\0"s, TextEncoding(), sizes);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 1, 1, 5, 3}));
}

}  // namespace
}  // namespace corvane
