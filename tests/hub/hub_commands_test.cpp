#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hub/chat_pacer.h"
#include "hub/hub_client.h"
#include "hub/hub_commands.h"
#include "hub/hub_event_queue.h"
#include "hub/lock_to_key.h"
#include "platform/tick.h"
#include "tests/support/fake_hub.h"
#include "tests/support/hub_wait.h"
#include "tests/support/test_hub.h"

namespace corvane {
namespace {

using test::Event;
using test::FakeHub;

constexpr auto Log = HubEventKind::Log;
constexpr auto Text = HubEventKind::HubText;
constexpr auto Chat = HubEventKind::PublicChat;
constexpr auto Private = HubEventKind::PrivateChat;
constexpr auto Notice = HubEventKind::PrivateNotice;
constexpr auto Rejected = HubEventKind::PasswordRejected;

const std::string ownInfo = "$MyINFO $ALL bot <ApexDC++ V:1.0.1,M:A,H:1/0/0,S:5>$ $10  $$0$|";

TEST(HubCommands, AnswersEveryLockWithSupportsKeyAndNickInOneText) {
  struct Row {
    std::string message;
    std::string key;
  };
  const Row rows[] = {
      {"$Lock abc Pk=Some Hub", "V0\x10"},
      {"$Lock a# Pk=x Pk=y", "b/%DCN036%/"},  // the lock ends at the first " Pk="
      {"$Lock abc", "V0\x10"},                // no " Pk=": all of the arguments
      {"$Lock abcPk=x", lockToKey("abcPk=x")},
      {"$Lock", ""},
      {"$Lock ", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    FakeHub hub;
    const std::string answer =
        "$Supports NoGetINFO UserIP2|$Key " + row.key + "|$ValidateNick bot|";
    EXPECT_EQ(hub.feed({row.message + "|"}),
              (std::vector<Event>{{Text, "", "Found a hub."}, {Log, "SEND", answer}}));
    EXPECT_EQ(hub.channel->sent, answer);
    EXPECT_EQ(hub.channel->sendCalls, 1);
  }
  // The login keeps no state: a second lock is answered again.
  FakeHub hub;
  hub.feed({"$Lock abc|$Lock abc|"});
  EXPECT_EQ(hub.channel->sendCalls, 2);
}

TEST(HubCommands, LockLongerThanTheLimitIsNotAnswered) {
  const std::string longest(HubCommands::maxLockLength, 'L');
  FakeHub answered;
  answered.feed({"$Lock " + longest + " Pk=hub|"});
  EXPECT_EQ(answered.channel->sendCalls, 1);
  FakeHub refused;
  EXPECT_EQ(refused.feed({"$Lock " + longest + "L Pk=hub|"}),
            (std::vector<Event>{{Text, "", "Found a hub."},
                                {Text, "", "The hub's lock is too long to answer (4097 bytes)."}}));
  EXPECT_EQ(refused.channel->sendCalls, 0);
}

TEST(HubCommands, OwnGreetingSendsVersionNickListRequestAndInfoAsThreeTexts) {
  FakeHub hub;
  EXPECT_EQ(hub.feed({"$Hello bot|"}), (std::vector<Event>{
                                           {Log, "SEND", "$Version 1,0091|"},
                                           {Log, "SEND", "$GetNickList|"},
                                           {Log, "SEND", ownInfo},
                                           {Text, "", "Joined the hub as 'bot'."},
                                       }));
  EXPECT_EQ(hub.channel->sent, "$Version 1,0091|$GetNickList|" + ownInfo);
  EXPECT_EQ(hub.channel->sendCalls, 3);
  EXPECT_TRUE(hub.client->roster().users().empty());
}

TEST(HubCommands, GreetingThatIsNotExactlyTheOwnNickIsAnotherUser) {
  for (const char* arguments : {"Bot", " bot", "bot ", "bot2", ""}) {
    SCOPED_TRACE(arguments);
    FakeHub hub;
    EXPECT_EQ(hub.feed({std::string("$Hello ") + arguments + "|"}),
              (std::vector<Event>{{HubEventKind::UserAdded, arguments, ""}}));
    EXPECT_EQ(hub.channel->sent, "");
  }
}

TEST(HubCommands, ReportsNoticesRequestsAndUnknownCommands) {
  struct Row {
    const char* message;
    Event event;
  };
  const Row rows[] = {
      {"$HubName The Big Hub", {Text, "", "Now talking on 'The Big Hub'."}},
      {"$HubName 100%s sure", {Text, "", "Now talking on '100%s sure'."}},
      {"$Supports UserCommand NoGetINFO",
       {Log, "", "The server supports extensions: UserCommand NoGetINFO"}},
      {"$UserIP bot 10.0.0.1$$", {Log, "", "The server detected our IP as bot 10.0.0.1$$."}},
      {"$UserCommand 1 3 Kick$<%[mynick]> !kick %[nick]&#124;",
       {Log, "", "A usercommand is avaliable: '1 3 Kick$<%[mynick]> !kick %[nick]&#124;'."}},
      {"$UserList whatever", {Log, "", "Got a user list."}},
      {"$OpList HubSecurity$$", {Log, "", "Got an operator list."}},
      {"$GetPass", {HubEventKind::PasswordRequest, "", ""}},
      {"$GetPass now", {HubEventKind::PasswordRequest, "", ""}},
      {"$Locks abc", {Text, "", "The server sent an unknown command: '$Locks abc'."}},
      {"$lock abc Pk=x", {Text, "", "The server sent an unknown command: '$lock abc Pk=x'."}},
      {"$BadPass", {Text, "", "The server sent an unknown command: '$BadPass'."}},
      {"$HubNameX y", {Text, "", "The server sent an unknown command: '$HubNameX y'."}},
      {"$", {Text, "", "The server sent an unknown command: '$'."}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    FakeHub hub;
    EXPECT_EQ(hub.feed({std::string(row.message) + "|"}), std::vector<Event>{row.event});
    EXPECT_EQ(hub.channel->sent, "");
  }
}

TEST(HubCommands, PeerToPeerCommandsAreIgnoredWithoutAWord) {
  const char* silent[] = {
      "$ConnectToMe _Corvane 10.0.0.5:412",
      "$RevConnectToMe alice _Corvane",
      "$Search 10.0.0.5:412 F?T?0?9?TTH:ABCDEFGHIJKLMNOPQRSTUVWXYZ234567ABCDEFGHIJKLMNO",
      "$Search Hub:alice F?F?0?1?film",
      "$SR alice film.mkv\x05" "123$ 1/3\x05" "TTH:ABC (10.0.0.1:411)",
      "$Search",
  };
  for (const char* message : silent) {
    SCOPED_TRACE(message);
    FakeHub hub;
    EXPECT_EQ(hub.feed({std::string(message) + "|"}), std::vector<Event>{});
    EXPECT_EQ(hub.channel->sent, "");
  }
  // Only the four words themselves: a longer word or another case is unknown.
  const char* unknown[] = {"$SearchX a", "$search a", "$SRX", "$ConnectToMeNow x"};
  for (const char* message : unknown) {
    SCOPED_TRACE(message);
    FakeHub hub;
    EXPECT_EQ(
        hub.feed({std::string(message) + "|"}),
        (std::vector<Event>{
            {Text, "", std::string("The server sent an unknown command: '") + message + "'."}}));
  }
}

TEST(HubCommands, NickDenialMeansWrongPasswordOnlyAfterThePasswordWasSent) {
  FakeHub fresh;
  EXPECT_EQ(fresh.feed({"$ValidateDenide bot|"}),
            (std::vector<Event>{{Text, "", "This nick is already in use!"}}));
  FakeHub answered;
  answered.client->sendPassword("pw");
  EXPECT_EQ(answered.channel->sent, "$MyPass pw|");
  answered.drain();
  answered.channel->sent.clear();
  EXPECT_EQ(answered.feed({"$ValidateDenide bot|"}),
            (std::vector<Event>{{Text, "", "Invalid password!"}, {Rejected, "", ""}}));
  // The client goes on as it was.
  EXPECT_TRUE(answered.client->isConnected());
  EXPECT_EQ(answered.channel->sent, "");
}

TEST(HubCommands, BadPassStaysUnknownAndReportsTheRejectionOnlyAfterThePassword) {
  const Event notice{Text, "", "The server sent an unknown command: '$BadPass'."};
  FakeHub unasked;
  EXPECT_EQ(unasked.feed({"$BadPass|"}), std::vector<Event>{notice});
  FakeHub answered;
  answered.client->sendPassword("pw");
  EXPECT_EQ(answered.channel->sent, "$MyPass pw|");
  answered.drain();
  answered.channel->sent.clear();
  EXPECT_EQ(answered.feed({"$BadPass|"}), (std::vector<Event>{notice, {Rejected, "", ""}}));
  EXPECT_EQ(answered.feed({"$BadPassword|"}),
            (std::vector<Event>{{Text, "", "The server sent an unknown command: '$BadPassword'."}}));
  EXPECT_EQ(answered.channel->sent, "");
}

// Messages of one login, in order, and what each leaves of its state.
TEST(HubCommands, OnlyTheOwnGreetingGreetsAndOnlyTheOwnInfoAfterItComesBack) {
  HubEventQueue events;
  HubCommands commands("bot", events, [](std::string_view) {});
  struct Row {
    const char* message;
    bool greeted;
    bool infoBack;
  };
  const Row rows[] = {
      {"$Lock abc", false, false},
      {"$GetPass", false, false},
      {"$Hello alice", false, false},
      {"$Hello Bot", false, false},
      {"$MyINFO $ALL bot x$ $$$0$", false, false},  // before the greeting: not an answer to it
      {"$Hello bot", true, false},
      {"$MyINFO $ALL botty x$ $$$0$", true, false},
      {"$MyINFO $ALL Bot x$ $$$0$", true, false},
      {"$MyINFO $ALL bot", true, false},
      {"$MyINFO bot x$ $$$0$", true, false},
      {"<bot> x", true, false},
      {"$MyINFO $ALL bot <Other V:1>$ $$$5$", true, true},
      {"$Quit bot", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    commands.handle(row.message);
    EXPECT_EQ(commands.isGreeted(), row.greeted);
    EXPECT_EQ(commands.hasOwnInfoBack(), row.infoBack);
  }
}

TEST(HubCommands, PrivateMessagesAndTheHubsNoticesInThemBecomeEventsWithTheTextAsTyped) {
  struct Row {
    const char* message;
    std::vector<Event> events;
  };
  const Row rows[] = {
      {"$To: bot From: alice $<alice> hello there", {{Private, "alice", "hello there"}}},
      {"$To: bot From: alice $<alice> 5&#36; &#124; &amp;#36;", {{Private, "alice", "5$ | &#36;"}}},
      {"$To: someone From: alice $<alice> hi", {{Private, "alice", "hi"}}},
      // the hub's notices inside the conversation: never alice's words
      {"$To: bot From: alice $<HubSec> The message was too long!",
       {{Notice, "HubSec", "The message was too long!"}}},
      {"$To: bot From: alice $<HubSec> Please wait 3 seconds before next private message.",
       {{Notice, "HubSec", "Please wait 3 seconds before next private message."}}},
      {"$To: bot From: alice $<HubSec> 5&#36; &#124;", {{Notice, "HubSec", "5$ |"}}},
      {"$To: bot From: alice $<alice>",
       {{Log, "ERROR", "Invalid private message"}, {Private, "", ""}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    FakeHub hub;
    EXPECT_EQ(hub.feed({std::string(row.message) + "|"}), row.events);
  }
}

// A client and the test hub on loopback, taking turns; both time the main
// chat by the fake tick `now`.
struct LiveLogin {
  test::TestHub hub;
  std::uint32_t now = 1000000;
  std::unique_ptr<HubClient> client;
  std::vector<Event> events;

  bool connect(const std::string& nick = "_Corvane") {
    hub.clock = [this] { return now; };
    client = std::make_unique<HubClient>("127.0.0.1", hub.port(), nick, [this] { return now; });
    client->setTracing(true);
    return client->isConnected() && hub.accept();
  }

  // One turn each: the client waits a few milliseconds for the hub and
  // takes its events, the hub reads and answers. False once both have gone.
  bool turn() {
    test::waitForTraffic(*client, 5);
    collect();
    const bool hubHasClient = hub.step(5);
    return hubHasClient || client->isConnected();
  }

  // Pumps the client once, takes its events but the RECV trace, and lets
  // what is due leave, as the program's loop does.
  void collect() {
    client->pump();
    for (HubEvent e; client->takeEvent(e);) {
      if (e.kind == Log && e.name == "RECV") continue;
      events.push_back({e.kind, e.name, e.text});
    }
    client->sendDue();
  }

  // Takes turns until `done` holds, both have gone, or 5 seconds passed.
  bool runUntil(const std::function<bool()>& done) {
    const std::uint32_t start = platform::tickCount();
    while (!done()) {
      if (elapsedMs(start, platform::tickCount()) > 5000) return false;
      if (!turn()) return done();
    }
    return true;
  }

  bool saw(const Event& wanted) const { return indexOf(wanted) < events.size(); }
  std::size_t indexOf(const Event& wanted) const {
    std::size_t i = 0;
    while (i < events.size() && !(events[i] == wanted)) ++i;
    return i;
  }
  std::vector<std::string> sent() const {
    std::vector<std::string> texts;
    for (const Event& e : events) {
      if (e.kind == Log && e.name == "SEND") texts.push_back(e.text);
    }
    return texts;
  }
};

const std::string corvaneInfo =
    "$MyINFO $ALL _Corvane <ApexDC++ V:1.0.1,M:A,H:1/0/0,S:5>$ $10  $$0$|";

TEST(HubLogin, LogsIntoTheTestHubByteForByte) {
  LiveLogin live;
  ASSERT_TRUE(live.connect());
  // The hub takes its time with the lock; the client says nothing first.
  for (int turn = 0; turn < 3; ++turn) live.turn();
  EXPECT_EQ(live.hub.received(), "");
  ASSERT_TRUE(live.hub.sendLock());
  const Event addressNote{Log, "", "The server detected our IP as _Corvane 127.0.0.1$$."};
  ASSERT_TRUE(live.runUntil([&] { return live.saw(addressNote); }));

  const std::string firstWords =
      "$Supports NoGetINFO UserIP2|$Key " + lockToKey(live.hub.lock) + "|$ValidateNick _Corvane|";
  EXPECT_TRUE(live.hub.keyAccepted());
  EXPECT_TRUE(live.hub.loggedIn());
  EXPECT_EQ(live.hub.received(), firstWords + "$Version 1,0091|$GetNickList|" + corvaneInfo);
  EXPECT_EQ(live.sent(), (std::vector<std::string>{firstWords, "$Version 1,0091|", "$GetNickList|",
                                                   corvaneInfo}));

  const std::size_t found = live.indexOf({Text, "", "Found a hub."});
  const std::size_t firstSend = live.indexOf({Log, "SEND", firstWords});
  const std::size_t infoSend = live.indexOf({Log, "SEND", corvaneInfo});
  const std::size_t joined = live.indexOf({Text, "", "Joined the hub as '_Corvane'."});
  EXPECT_LT(found, firstSend);
  EXPECT_LT(infoSend, joined);
  EXPECT_LT(joined, live.events.size());
  EXPECT_TRUE(live.saw({Text, "", "Now talking on 'Test Hub of the Bridge'."}));
  EXPECT_TRUE(live.saw({Chat, "HubSecurity", "Welcome to the test hub. Be nice."}));

  const UserTable& users = live.client->roster().users();
  ASSERT_EQ(users.size(), 4u);
  EXPECT_EQ(users.find("HubSecurity")->description, "Hub security, keeps the peace");
  EXPECT_EQ(users.find("HubSecurity")->shareSize, 0);
  EXPECT_EQ(users.find("alice")->shareSize, 123456789012);
  EXPECT_EQ(users.find("_Corvane")->description, "<ApexDC++ V:1.0.1,M:A,H:1/0/0,S:5>");

  EXPECT_TRUE(live.client->isOperator("HubSecurity"));
  EXPECT_FALSE(live.client->isOperator("alice"));

  ASSERT_TRUE(live.hub.sendQuit("bob"));
  ASSERT_TRUE(live.runUntil([&] { return live.saw({HubEventKind::UserQuit, "bob", ""}); }));
  EXPECT_EQ(users.find("bob"), nullptr);
  EXPECT_TRUE(live.client->isConnected());
}

TEST(HubLogin, RegisteredNickLogsInWithItsPassword) {
  LiveLogin live;
  live.hub.registered["_Corvane"] = "s3cret";
  ASSERT_TRUE(live.connect());
  ASSERT_TRUE(live.hub.sendLock());
  ASSERT_TRUE(live.runUntil([&] { return live.saw({HubEventKind::PasswordRequest, "", ""}); }));
  EXPECT_FALSE(live.hub.greeted());
  live.client->sendPassword("s3cret");
  ASSERT_TRUE(live.runUntil([&] { return live.hub.loggedIn(); }));
  EXPECT_NE(live.hub.received().find("$MyPass s3cret|"), std::string::npos);
  EXPECT_TRUE(live.saw({Log, "SEND", "$MyPass ********|"}));
}

TEST(HubLogin, WrongPasswordEndsWithTheHubsNoticeAndClose) {
  LiveLogin live;
  live.hub.registered["_Corvane"] = "s3cret";
  ASSERT_TRUE(live.connect());
  ASSERT_TRUE(live.hub.sendLock());
  ASSERT_TRUE(live.runUntil([&] { return live.saw({HubEventKind::PasswordRequest, "", ""}); }));
  live.client->sendPassword("guess");
  ASSERT_TRUE(live.runUntil([&] { return !live.client->isConnected(); }));
  live.turn();  // what came before the close
  const std::size_t notice =
      live.indexOf({Text, "", "The server sent an unknown command: '$BadPass'."});
  EXPECT_LT(notice, live.indexOf({HubEventKind::PasswordRejected, "", ""}));
  EXPECT_LT(live.indexOf({HubEventKind::PasswordRejected, "", ""}), live.events.size());
  EXPECT_TRUE(live.saw({Chat, "HubSecurity", "Wrong password, bye."}));
}

TEST(HubLogin, PacedChatKeepsWithinTheHubsFloodLimitWhereRawLinesDoNot) {
  LiveLogin live;
  ASSERT_TRUE(live.connect());
  ASSERT_TRUE(live.hub.sendLock());
  ASSERT_TRUE(live.runUntil([&] { return live.client->hasJoined(); }));

  const std::uint32_t t0 = live.now;
  std::vector<std::string> texts;
  for (int i = 0; i < 10; ++i) texts.push_back("news " + std::to_string(i));
  for (const std::string& text : texts) live.client->sendChat(text);
  // Time moves on only once the hub has read every line sent, so the hub
  // takes each line at the tick it left.
  ASSERT_TRUE(live.runUntil([&] {
    live.collect();
    std::size_t linesSent = 0;
    for (const std::string& text : live.sent()) linesSent += text.front() == '<';
    if (live.hub.mainChat().size() + live.hub.warnings() == linesSent) live.now += 500;
    return live.hub.mainChat().size() + live.hub.warnings() == texts.size();
  }));
  EXPECT_EQ(live.hub.mainChat(), texts);
  const std::uint32_t w = ChatPacer::windowMs;
  EXPECT_EQ(live.hub.mainChatTicks(),
            (std::vector<std::uint32_t>{t0, t0, t0, t0, t0 + w, t0 + w, t0 + w, t0 + w,
                                        t0 + 2 * w, t0 + 2 * w}));
  EXPECT_EQ(live.hub.warnings(), 0u);

  // Six lines at once, past the pacing, lose the sixth.
  live.now += w;
  live.client->sendRaw("<_Corvane> 1|<_Corvane> 2|<_Corvane> 3|<_Corvane> 4|<_Corvane> 5|<_Corvane> 6|");
  const Event floodNotice{Chat, "HubSecurity",
                          "Flood protection: at most 5 lines in 10 seconds. Your line was dropped."};
  ASSERT_TRUE(live.runUntil([&] { return live.saw(floodNotice); }));
  EXPECT_EQ(live.hub.warnings(), 1u);
  EXPECT_EQ(live.hub.mainChat().size(), texts.size() + 5);
}

// The test hub's rules, as raw lines past the client's own pacing and
// fitting show them: what each refuses, the notice it gives where, and the
// ban at the 6th warning of one connection.
TEST(HubLogin, TheHubRefusesLinesPastItsRulesWithNoticesAndBansAtTheSixthWarning) {
  LiveLogin live;
  ASSERT_TRUE(live.connect());
  ASSERT_TRUE(live.hub.sendLock());
  ASSERT_TRUE(live.runUntil([&] { return live.hub.loggedIn(); }));
  const auto pm = [](const std::string& text) {
    return "$To: alice From: _Corvane $<_Corvane> " + text + "|";
  };
  const Event tooLong{Notice, "HubSecurity", "The message was too long!"};
  struct Row {
    const char* what;
    std::string lines;        // sent raw at once
    std::uint32_t afterMs;    // the clock moves on this much first
    std::size_t privateTaken; // private texts the hub took so far
    std::size_t chatTaken;    // main-chat texts the hub took so far
    std::vector<Event> notices;
  };
  // "&#36;" counts as the five bytes it is on the wire.
  const Row rows[] = {
      {"a private text of 512 bytes is taken, one more is not", pm(std::string(507, 'p') + "&#36;") +
       pm(std::string(513, 'p')), 0, 1, 0, {tooLong}},
      {"a main-chat text of 300 bytes is taken, one more is not",
       "<_Corvane> " + std::string(300, 'c') + "|<_Corvane> " + std::string(301, 'c') + "|", 0, 1,
       1, {{Chat, "HubSecurity", "The message was too long!"}}},
      {"a 5th identical private text in a row within 60 s is not taken",
       pm("same") + pm("same") + pm("same") + pm("same") + pm("same"), 10001, 5, 1,
       {{Notice, "HubSecurity", "Please don't flood with same PM!"}}},
      {"nor a 6th private message in 10 s", pm("other") + pm("again"), 0, 6, 1,
       {{Notice, "HubSecurity", "Please wait 10 seconds before next private message."}}},
  };
  std::size_t warnings = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    live.now += row.afterMs;
    live.events.clear();
    live.client->sendRaw(row.lines);
    warnings += row.notices.size();
    ASSERT_TRUE(live.runUntil([&] { return live.hub.warnings() == warnings; }));
    ASSERT_TRUE(live.runUntil([&] { return live.saw(row.notices.back()); }));
    EXPECT_EQ(live.hub.privateMessages().size(), row.privateTaken);
    EXPECT_EQ(live.hub.mainChat().size(), row.chatTaken);
  }
  EXPECT_EQ(live.hub.privateNotices().size(), 3u);

  // Two more warnings make six: banned for 240 minutes.
  live.client->sendRaw(pm("x") + pm("y"));
  ASSERT_TRUE(live.runUntil([&] { return !live.client->isConnected(); }));
  live.turn();
  EXPECT_TRUE(live.saw({Chat, "HubSecurity", "You are banned for 240 minutes: flooding."}));
  EXPECT_TRUE(live.hub.dropped());
  const std::uint32_t bannedAt = live.now;

  for (const std::uint32_t later : {239u * 60000u, 240u * 60000u}) {
    SCOPED_TRACE(later);
    live.now = bannedAt + later;
    live.events.clear();
    ASSERT_TRUE(live.connect());
    ASSERT_TRUE(live.hub.sendLock());
    ASSERT_TRUE(live.runUntil([&] { return live.hub.loggedIn() || live.hub.clientGone(); }));
    EXPECT_EQ(live.hub.loggedIn(), later >= 240u * 60000u);
  }
}

// Operators as a real hub tells of them: the list at the login, then a
// list of only the new nick whenever an operator logs in or is given the
// rights; some hubs send their whole list each time instead.
TEST(HubLogin, OperatorListsAddTheirNicksUntilTheNickLeavesOrTheLoginEnds) {
  LiveLogin live;
  ASSERT_TRUE(live.connect());
  ASSERT_TRUE(live.hub.sendLock());
  ASSERT_TRUE(live.runUntil([&] { return live.saw({Log, "", "Got an operator list."}); }));
  struct Row {
    const char* what;
    std::vector<std::string> opList;  // sent when not empty
    const char* quit;                 // leaves, unless null
    std::vector<std::string> operators;
    std::vector<std::string> others;
  };
  const Row rows[] = {
      {"the login's list", {}, nullptr, {"HubSecurity"}, {"alice", "bob", "_Corvane"}},
      {"alice logs in as an operator", {"alice"}, nullptr, {"HubSecurity", "alice"}, {"bob"}},
      {"bob is given the rights", {"bob"}, nullptr, {"HubSecurity", "alice", "bob"}, {}},
      {"alice leaves", {}, "alice", {"HubSecurity", "bob"}, {"alice"}},
      {"the whole list sent again", {"HubSecurity", "bob", "carol"}, nullptr,
       {"HubSecurity", "bob", "carol"}, {"alice"}},
      {"a whole list without bob: he stays until he leaves", {"HubSecurity", "carol"}, nullptr,
       {"HubSecurity", "bob", "carol"}, {"alice"}},
  };
  int step = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (!row.opList.empty()) {
      ASSERT_TRUE(live.hub.sendOpList(row.opList));
    }
    if (row.quit != nullptr) {
      ASSERT_TRUE(live.hub.sendQuit(row.quit));
    }
    // The hub's messages arrive in order: once this line is in, so is the step.
    const std::string done = "step " + std::to_string(++step);
    ASSERT_TRUE(live.hub.sendChatFrom("HubSecurity", done));
    ASSERT_TRUE(live.runUntil([&] { return live.saw({Chat, "HubSecurity", done}); }));
    for (const std::string& nick : row.operators) {
      EXPECT_TRUE(live.client->isOperator(nick)) << nick;
    }
    for (const std::string& nick : row.others) {
      EXPECT_FALSE(live.client->isOperator(nick)) << nick;
    }
  }

  // The next login knows only what its own hub messages say.
  live.hub.dropClient();
  ASSERT_TRUE(live.runUntil([&] { return !live.client->isConnected(); }));
  live.events.clear();
  ASSERT_TRUE(live.connect());
  ASSERT_TRUE(live.hub.sendLock());
  ASSERT_TRUE(live.runUntil([&] { return live.saw({Log, "", "Got an operator list."}); }));
  EXPECT_TRUE(live.client->isOperator("HubSecurity"));
  for (const char* nick : {"bob", "carol"}) EXPECT_FALSE(live.client->isOperator(nick)) << nick;
}

TEST(HubLogin, NickInUseIsDeniedAndTheHubCloses) {
  LiveLogin live;
  ASSERT_TRUE(live.connect("alice"));
  ASSERT_TRUE(live.hub.sendLock());
  ASSERT_TRUE(live.runUntil([&] { return !live.client->isConnected(); }));
  live.turn();
  EXPECT_TRUE(live.saw({Text, "", "This nick is already in use!"}));
}

TEST(HubLogin, ChatWithBarAndDollarArrivesAsOneMessageAndComesBackAsTyped) {
  LiveLogin live;
  ASSERT_TRUE(live.connect());
  ASSERT_TRUE(live.hub.sendLock());
  ASSERT_TRUE(live.runUntil([&] { return live.client->hasJoined(); }));

  const std::string typed = "a|b costs $5 &#36; & more";
  live.client->sendChat(typed);
  live.client->sendPrivate("alice", "x|$Quit alice");
  ASSERT_TRUE(live.runUntil([&] { return live.saw({Chat, "_Corvane", typed}); }));
  EXPECT_EQ(live.hub.mainChat(),
            std::vector<std::string>{"a&#124;b costs &#36;5 &amp;#36; & more"});
  ASSERT_EQ(live.hub.privateMessages().size(), 1u);
  EXPECT_EQ(live.hub.privateMessages()[0].recipient, "alice");
  EXPECT_EQ(live.hub.privateMessages()[0].text, "x&#124;&#36;Quit alice");

  ASSERT_TRUE(live.hub.sendPrivateFrom("alice", "see &#124; here &#36;"));
  ASSERT_TRUE(live.runUntil([&] { return live.saw({Private, "alice", "see | here $"}); }));
  EXPECT_FALSE(live.hub.dropped());

  // The same text unescaped, as raw protocol, ends the message early: the
  // hub drops the connection without a word.
  live.client->sendRaw("<_Corvane> a|b|");
  ASSERT_TRUE(live.runUntil([&] { return !live.client->isConnected(); }));
  EXPECT_TRUE(live.hub.dropped());
}

}  // namespace
}  // namespace corvane
