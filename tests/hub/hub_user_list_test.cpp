#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub/hub_client.h"
#include "tests/support/fake_hub.h"

namespace corvane {
namespace {

using test::Event;
using test::FakeHub;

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
  const HubClient::UserList& users = hub.client->users();
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users.at("bob").nick, "bob");
  EXPECT_EQ(users.at("bob").description, "hi<++ V:1,M:A>");
  EXPECT_EQ(users.at("bob").shareSize, 1234);

  // A nick list or a greeting resets what the user information said.
  hub.feed({"$NickList bob$$|$Hello carol|"});
  EXPECT_EQ(users.at("bob").description, "");
  EXPECT_EQ(users.at("bob").shareSize, 0);
  EXPECT_EQ(users.at("carol").shareSize, 0);

  hub.feed({"$Quit bob|$Quit nobody|"});
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users.count("carol"), 1u);
}

}  // namespace
}  // namespace corvane
