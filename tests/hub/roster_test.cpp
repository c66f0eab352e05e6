#include "hub/roster.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "hub/hub_client.h"
#include "hub/hub_limits.h"
#include "tests/support/fake_hub.h"

namespace corvane {
namespace {

using test::Event;
using test::FakeHub;

TEST(Roster, StoresUpToItsBoundAndSaysOnlyOnceThatItIsFull) {
  using Stored = Roster::Stored;
  Roster roster(2);
  struct Row {
    const char* step;
    const char* removed;  // removed first, unless null
    HubUser user;         // then stored
    Stored stored;
  };
  const Row rows[] = {
      {"a new nick", nullptr, {"alice", "hi", 5}, Stored::Added},
      {"another", nullptr, {"bob", "", 0}, Stored::Added},
      {"a known nick past the bound", nullptr, {"alice", "hello", 7}, Stored::Updated},
      {"the first new nick past the bound", nullptr, {"carol", "", 0}, Stored::FirstRefused},
      {"the next", nullptr, {"dave", "", 0}, Stored::Refused},
      {"nicks differ by letter case", nullptr, {"Alice", "", 0}, Stored::Refused},
      {"a removed user makes room for one", "bob", {"carol", "", 0}, Stored::Added},
      {"full again: never said twice", nullptr, {"erin", "", 0}, Stored::Refused},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    if (row.removed != nullptr) roster.remove(row.removed);
    EXPECT_EQ(roster.store(row.user), row.stored);
  }
  ASSERT_EQ(roster.users().size(), 2u);
  EXPECT_EQ(roster.users().find("alice")->description, "hello");
  EXPECT_EQ(roster.users().find("alice")->shareSize, 7);
  EXPECT_NE(roster.users().find("carol"), nullptr);
}

TEST(Roster, OperatorsAddUpListByListWithinTheBoundAndLeaveWithTheirQuit) {
  Roster roster(2);
  EXPECT_FALSE(roster.isOperator("alice")) << "before any list";
  roster.addOperators("Alice$$");
  roster.addOperators("bob$$");
  EXPECT_TRUE(roster.isOperator("ALICE")) << "the list before is kept";
  EXPECT_TRUE(roster.isOperator("bob"));
  roster.addOperators("bob$$carol$$");
  EXPECT_FALSE(roster.isOperator("carol")) << "past the bound";
  roster.remove("aLiCe");  // no user of that nick: the operator goes all the same
  EXPECT_FALSE(roster.isOperator("alice"));
  EXPECT_TRUE(roster.isOperator("bob"));
  roster.addOperators("carol$$");
  EXPECT_TRUE(roster.isOperator("carol")) << "the quit made room";
  EXPECT_TRUE(roster.users().empty());
}

// What the hub's messages do to the client's roster, and the events they
// queue.

constexpr auto Added = HubEventKind::UserAdded;
constexpr auto Updated = HubEventKind::UserUpdated;
constexpr auto Quit = HubEventKind::UserQuit;
constexpr auto Log = HubEventKind::Log;

// The user events and errors of a run of hub messages: the notes, notices
// and replies of the commands are left out.
std::vector<Event> userEvents(FakeHub& hub, const std::string& messages) {
  std::vector<Event> events;
  for (Event& e : hub.feed({messages})) {
    const bool isUserEvent = e.kind == Added || e.kind == Updated || e.kind == Quit;
    if (isUserEvent || (e.kind == Log && e.name == "ERROR")) events.push_back(std::move(e));
  }
  return events;
}

TEST(HubUserList, FollowsInfoNickListsGreetingsAndQuits) {
  const std::string bobInfo = "$MyINFO $ALL bob hi<++ V:1,M:A>$ $LAN(T3)\x01$$1234$|";
  struct Row {
    const char* name;
    std::string messages;
    std::vector<Event> events;
  };
  const Row rows[] = {
      {"info stores, again updates", bobInfo + bobInfo, {{Added, "bob", ""}, {Updated, "bob", ""}}},
      {"malformed info stores the empty nick",
       "$MyINFO $ALL bob hi$ $LAN$$5|$MyINFO $ALL bob$ $$$1$|",
       {{Log, "ERROR", "Invalid MyInfo"},
        {Added, "", ""},
        {Log, "ERROR", "Invalid MyInfo"},
        {Updated, "", ""}}},
      {"nick list with final separator", "$NickList a$$b$$|", {{Added, "a", ""}, {Added, "b", ""}}},
      {"nick list without final separator", "$NickList a$$b|", {{Added, "a", ""}}},
      {"four dollars give the empty nick", "$NickList a$$$$|", {{Added, "a", ""}, {Added, "", ""}}},
      {"nick list names a known user",
       bobInfo + "$NickList bob$$|",
       {{Added, "bob", ""}, {Updated, "bob", ""}}},
      {"greetings of others",
       "$Hello alice|$Hello Bot|$Hello  bot|$Hello alice|",
       {{Added, "alice", ""}, {Added, "Bot", ""}, {Added, " bot", ""}, {Updated, "alice", ""}}},
      {"own greeting leaves the list alone", "$Hello bot|", {}},
      {"quits, known or not",
       bobInfo + "$Quit bob|$Quit bob|",
       {{Added, "bob", ""}, {Quit, "bob", ""}, {Quit, "bob", ""}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeHub hub;
    EXPECT_EQ(userEvents(hub, row.messages), row.events);
  }
}

TEST(HubUserList, KeepsWhatTheLastCommandLeft) {
  FakeHub hub;
  hub.feed({"$MyINFO $ALL bob hi<++ V:1,M:A>$ $LAN$$1234$|$MyINFO $ALL carol c$ $$$5000000000$|"});
  const UserTable& users = hub.client->roster().users();
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users.find("bob")->description, "hi<++ V:1,M:A>");
  EXPECT_EQ(users.find("bob")->shareSize, 1234);

  // A nick list or a greeting resets what the user information said.
  hub.feed({"$NickList bob$$|$Hello carol|"});
  EXPECT_EQ(users.find("bob")->description, "");
  EXPECT_EQ(users.find("bob")->shareSize, 0);
  EXPECT_EQ(users.find("carol")->shareSize, 0);

  hub.feed({"$Quit bob|$Quit nobody|"});
  ASSERT_EQ(users.size(), 1u);
  EXPECT_NE(users.find("carol"), nullptr);
}

TEST(HubUserList, StoresNoNewUserPastItsBoundAndSaysSoOncePerConnection) {
  FakeHub hub;
  std::string list = "$NickList ";
  for (std::size_t i = 0; i < maxStoredUsers; ++i) list += "u" + std::to_string(i) + "$$";
  const std::vector<Event> filling = hub.feed({list + "|"});
  ASSERT_EQ(filling.size(), maxStoredUsers + 1);  // "Got a nicklist." and one UserAdded each
  EXPECT_EQ(filling.back(), (Event{Added, "u" + std::to_string(maxStoredUsers - 1), ""}));

  struct Row {
    const char* name;
    std::string messages;
    std::vector<Event> events;
  };
  const Row rows[] = {
      {"the first new user past the bound: one notice",
       "$Hello late1|",
       {{HubEventKind::HubText, "", "The user list is full; users beyond 200000 are not stored."}}},
      {"a known user is still updated", "$MyINFO $ALL u7 hi$ $$$5$|", {{Updated, "u7", ""}}},
      {"no second notice", "$Hello late2|$MyINFO $ALL late3 x$ $$$1$|", {}},
      {"a quit makes room for one",
       "$Quit u0|$Hello late4|$Hello late5|",
       {{Quit, "u0", ""}, {Added, "late4", ""}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(hub.feed({row.messages}), row.events);
  }
  const UserTable& users = hub.client->roster().users();
  EXPECT_EQ(users.size(), maxStoredUsers);
  EXPECT_EQ(users.find("u7")->shareSize, 5);
  EXPECT_NE(users.find("late4"), nullptr);
  for (const char* nick : {"u0", "late1", "late2", "late3", "late5"}) {
    EXPECT_EQ(users.find(nick), nullptr) << nick;
  }
}

TEST(HubOperatorList, AddsTheNicksOfEveryListLessTheQuitsIgnoringLetterCase) {
  struct Row {
    const char* name;
    const char* messages;  // fed after those of the rows before
    std::vector<std::string> operators;
    std::vector<std::string> others;
  };
  const Row rows[] = {
      {"before any list", "", {}, {"HubSec", "alice", ""}},
      {"the list, in any letter case",
       "$OpList HubSec$$|",
       {"HubSec", "hubsec", "HUBSEC"},
       {"alice", "", "HubSec ", "HubSe", "HubSec2", "HubSec$$"}},
      {"an operator logs in: a list of the new nick adds it",
       "$OpList Alice$$|",
       {"HubSec", "alice", "ALICE", "aLiCe"},
       {"bob", "Alice "}},
      {"a quit removes, in any letter case", "$Quit ALICE|", {"HubSec"}, {"alice", "Alice"}},
      {"a user's quit leaves the operators", "$Quit bob|", {"HubSec"}, {"bob"}},
      {"the whole list sent again adds its new nicks",
       "$OpList HubSec$$bob$$carol$$|",
       {"HubSec", "bob", "Carol"},
       {"alice"}},
      {"a nick left out of a later list stays until it leaves",
       "$OpList HubSec$$carol$$|",
       {"HubSec", "bob", "carol"},
       {"alice"}},
      {"text after the last $$ and empty nicks name nobody",
       "$OpList dave$$$$eve|",
       {"dave", "bob"},
       {"eve", ""}},
      {"an empty list adds nobody and removes nobody", "$OpList |", {"dave", "HubSec"}, {""}},
      {"non-ASCII bytes compare as they are",
       "$OpList \xC3\x89mile$$|",
       {"\xC3\x89mile", "\xC3\x89MILE"},
       {"\xC3\xA9mile"}},
  };
  FakeHub hub;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hub.feed({row.messages});
    for (const std::string& nick : row.operators) EXPECT_TRUE(hub.client->isOperator(nick)) << nick;
    for (const std::string& nick : row.others) EXPECT_FALSE(hub.client->isOperator(nick)) << nick;
  }
}

}  // namespace
}  // namespace corvane
