#include "hub/hub_user.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "hub/framing.h"

namespace corvane {
namespace {

TEST(ParseMyInfo, ReadsUsersAndFlagsMalformedOnes) {
  struct Row {
    const char* arguments;
    bool wellFormed;
    const char* nick;
    const char* description;
    std::int64_t share;
  };
  const Row rows[] = {
      // a client tag with a space in it stays whole in the description
      {"$ALL bob hi<++ V:0.868,M:A,H:1/0/0,S:3>$ $LAN(T3)\x01$bob@example.org$1234$", true, "bob",
       "hi<++ V:0.868,M:A,H:1/0/0,S:3>", 1234},
      {"$ALL bob hi there$ $LAN$$1234$", true, "bob", "hi there", 1234},
      // one word after the nick's space, or nothing: no description
      {"$ALL bob hi$ $LAN$$5$", true, "bob", "", 5},
      {"$ALL bob $ $LAN$$5$", true, "bob", "", 5},
      {"$ALL bob  two spaces$ $LAN$$5$", true, "bob", "", 5},
      // the hub's bot, with an empty share field
      {"$ALL HubSecurity Keeps the peace$ $$$$", true, "HubSecurity", "Keeps the peace", 0},
      // text after the last '$' is no field
      {"$ALL bob hi x$ $LAN$$5$trailing", true, "bob", "hi x", 5},
      // the first word is not examined
      {"$SOME bob a b$ $$$7$", true, "bob", "a b", 7},
      // no space after the nick: fewer than two words, the share is still read
      {"$ALL bob$ $LAN$$5$", false, "", "", 5},
      // five fields (no final '$') and seven fields
      {"$ALL bob hi x$ $LAN$$5", false, "", "", 0},
      {"$ALL bob hi x$ $LAN$$5$6$", false, "", "", 0},
      {"", false, "", "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments);
    const ParsedMyInfo parsed = parseMyInfo(row.arguments);
    EXPECT_EQ(parsed.wellFormed, row.wellFormed);
    EXPECT_EQ(parsed.user.nick, row.nick);
    EXPECT_EQ(parsed.user.description, row.description);
    EXPECT_EQ(parsed.user.shareSize, row.share);
  }
}

// The reading as the protocol states it, field by field and word by word.
struct ReferenceMyInfo {
  bool wellFormed = false;
  std::string nick, description;
  std::int64_t shareSize = 0;
};

ReferenceMyInfo referenceMyInfo(std::string_view arguments) {
  ReferenceMyInfo parsed;
  const std::vector<std::string> fields = splitTerminated(arguments, "$");
  if (fields.size() != 6) return parsed;
  const std::vector<std::string> words = splitTerminated(fields[1], " ");
  parsed.wellFormed = words.size() >= 2;
  if (parsed.wellFormed) {
    parsed.nick = words[1];
    if (words.size() >= 3 && !words[2].empty()) {
      parsed.description = fields[1].substr(words[0].size() + words[1].size() + 2);
    }
  }
  parsed.shareSize = parseShareSize(fields[5]);
  return parsed;
}

// Generated texts of a few bytes, where fields and words fall at every
// offset: the reading must not depend on where a separator sits.
TEST(ParseMyInfo, AgreesWithTheFieldByFieldReadingOnGeneratedTexts) {
  const char alphabet[] = {'$', ' ', 'a', '7', '|'};
  std::uint32_t state = 99;
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    const std::size_t length = n % 41;
    for (std::size_t i = 0; i < length; ++i) {
      state = state * 1103515245u + 12345u;
      text.push_back(alphabet[(state >> 16) % sizeof alphabet]);
    }
    SCOPED_TRACE(text);
    const ParsedMyInfo got = parseMyInfo(text);
    const ReferenceMyInfo want = referenceMyInfo(text);
    ASSERT_EQ(got.wellFormed, want.wellFormed);
    ASSERT_EQ(got.user.nick, want.nick);
    ASSERT_EQ(got.user.description, want.description);
    ASSERT_EQ(got.user.shareSize, want.shareSize);
  }
}

TEST(ParseShareSize, ReadsLikeTheCLibraryAndSaturates) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  struct Row {
    const char* text;
    std::int64_t value;
  };
  const Row rows[] = {
      {"12abc", 12},
      {"abc", 0},
      {"-5", -5},
      {"5000000000", 5000000000},
      {"", 0},
      {" \t\n\v\f\r42", 42},
      {"+7", 7},
      {"- 5", 0},
      {"1 2", 1},
      {"-0", 0},
      {"00012", 12},
      {"9223372036854775807", max},
      {"9223372036854775808", max},
      {"123456789012345678901234567890", max},
      {"-9223372036854775808", min},
      {"-9223372036854775809", min},
      {"-99999999999999999999", min},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(parseShareSize(row.text), row.value);
  }
}

}  // namespace
}  // namespace corvane
