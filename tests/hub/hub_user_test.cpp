#include "hub/hub_user.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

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
