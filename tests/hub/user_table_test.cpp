#include "hub/user_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "hub/text_blocks.h"

namespace corvane {
namespace {

using Stored = UserTable::Stored;

TEST(UserTable, StoresUpdatesRefusesAndErases) {
  UserTable table;
  EXPECT_EQ(table.find("bob"), nullptr);
  EXPECT_FALSE(table.erase("bob"));
  EXPECT_EQ(table.store("bob", "hi", 5, 2), Stored::Added);
  EXPECT_EQ(table.store("", "", 0, 2), Stored::Added);  // the empty nick is a nick
  EXPECT_EQ(table.store("carol", "x", 1, 2), Stored::Refused);
  EXPECT_EQ(table.store("bob", "there", 7, 2), Stored::Updated);  // known nicks pass the limit
  ASSERT_NE(table.find("bob"), nullptr);
  EXPECT_EQ(table.find("bob")->nick, "bob");
  EXPECT_EQ(table.find("bob")->description, "there");
  EXPECT_EQ(table.find("bob")->shareSize, 7);
  EXPECT_EQ(table.find("Bob"), nullptr);
  EXPECT_EQ(table.find("carol"), nullptr);
  EXPECT_TRUE(table.erase("bob"));
  EXPECT_EQ(table.find("bob"), nullptr);
  EXPECT_NE(table.find(""), nullptr);
  EXPECT_EQ(table.size(), 1u);
}

// Random stores and removals over a small set of nicks, held to a map: the
// table grows, probes past other nicks and closes the holes removals leave;
// descriptions grow and shrink, so some are rewritten in place, some get new
// room, and the texts are gathered into fresh blocks again and again while
// the room held keeps its bound.
TEST(UserTable, AgreesWithAMapOverRandomStoresAndRemovals) {
  UserTable table;
  struct Expected {
    std::string description;
    std::int64_t share = 0;
  };
  std::map<std::string, Expected> expected;
  std::uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  for (int step = 0; step < 200000; ++step) {
    const std::string nick = "u" + std::to_string(next() % 3000);
    if (next() % 3 == 0) {
      EXPECT_EQ(table.erase(nick), expected.erase(nick) == 1) << nick;
    } else {
      const std::int64_t share = step;
      const std::string description = "d" + nick + std::string(next() % 200, 'x');
      const Stored stored = table.store(nick, description, share, 2500);
      const bool known = expected.count(nick) == 1;
      if (!known && expected.size() >= 2500) {
        EXPECT_EQ(stored, Stored::Refused);
      } else {
        EXPECT_EQ(stored, known ? Stored::Updated : Stored::Added) << nick;
        expected[nick] = {description, share};
      }
    }
    ASSERT_EQ(table.size(), expected.size());
    if (step % 5000 == 0 || step == 199999) {
      std::size_t textBytes = 0;
      for (int i = 0; i < 3000; ++i) {
        const std::string probe = "u" + std::to_string(i);
        const HubUser* user = table.find(probe);
        const auto it = expected.find(probe);
        ASSERT_EQ(user != nullptr, it != expected.end()) << probe;
        if (user == nullptr) continue;
        EXPECT_EQ(user->nick, probe);
        EXPECT_EQ(user->description, it->second.description);
        EXPECT_EQ(user->shareSize, it->second.share);
        textBytes += probe.size() + it->second.description.size();
      }
      EXPECT_LE(table.textBytesHeld(), 2 * textBytes + 5 * TextBlocks::blockBytes) << step;
    }
  }
}

// Texts may be stored from the table's own records, and the room of texts
// no longer used is given back once it is most of what the table holds.
TEST(UserTable, StoresItsOwnTextsAndGivesBackUnusedRoom) {
  UserTable table;
  const std::string longText(5 * TextBlocks::blockBytes, 'y');
  ASSERT_EQ(table.store("a", "x", 1, 10), Stored::Added);
  ASSERT_EQ(table.store("b", longText, 2, 10), Stored::Added);
  ASSERT_EQ(table.store("a", table.find("b")->description, 3, 10), Stored::Updated);
  ASSERT_EQ(table.store("b", table.find("b")->description.substr(1), 4, 10), Stored::Updated);
  EXPECT_EQ(table.find("a")->description, longText);
  EXPECT_EQ(table.find("b")->description, longText.substr(1));
  EXPECT_EQ(table.find("b")->shareSize, 4);
  const std::size_t heldWithBoth = table.textBytesHeld();
  EXPECT_GE(heldWithBoth, 2 * longText.size());

  ASSERT_TRUE(table.erase("b"));
  ASSERT_EQ(table.store("a", "short", 5, 10), Stored::Updated);
  EXPECT_LE(table.textBytesHeld(), TextBlocks::blockBytes);
  ASSERT_EQ(table.store("c", table.find("a")->description, 6, 10), Stored::Added);
  EXPECT_EQ(table.find("a")->nick, "a");
  EXPECT_EQ(table.find("a")->description, "short");
  EXPECT_EQ(table.find("c")->nick, "c");
  EXPECT_EQ(table.find("c")->description, "short");
  EXPECT_EQ(table.find("c")->shareSize, 6);
}

}  // namespace
}  // namespace corvane
