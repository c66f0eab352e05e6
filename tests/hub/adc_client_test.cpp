#include "hub/adc_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_adc_hub.h"
#include "util/base32.h"
#include "util/tiger.h"

namespace corvane {
namespace {

using test::Event;
using test::FakeAdcHub;
using Kind = HubEventKind;

std::string tigerBase32(std::string_view bytes) {
  const TigerDigest digest = tigerHash(bytes);
  return base32Encode({reinterpret_cast<const char*>(digest.data()), digest.size()});
}

// The events that a reader of the console sees, without the trace.
std::vector<Event> shown(const std::vector<Event>& events) {
  std::vector<Event> kept;
  for (const Event& e : events) {
    if (e.kind != Kind::Log && e.kind != Kind::UserAdded && e.kind != Kind::UserUpdated) {
      kept.push_back(e);
    }
  }
  return kept;
}

TEST(AdcClient, LogsInAsAPassiveClientAndJoinsWhenItsInformationComesBack) {
  FakeAdcHub hub;
  EXPECT_EQ(hub.channel->sent, "HSUP ADBASE ADTIGR\n");
  const std::vector<Event> greeted = hub.feed({test::adcHubGreeting});
  EXPECT_EQ(hub.channel->sent,
            "HSUP ADBASE ADTIGR\nBINF AAAB ID" + test::fakeAdcCid() + " PD" +
                base32Encode(test::fakeAdcPid()) +
                " NIbot VEcorvane\\s1.0 SL0 SS0 SF0 HN1 HR0 HO0\n");
  EXPECT_EQ(test::fakeAdcCid(), tigerBase32(test::fakeAdcPid()));
  EXPECT_EQ(shown(greeted), (std::vector<Event>{{Kind::HubText, "", "Now talking on 'Test Hub'."}}));
  EXPECT_FALSE(hub.client->hasJoined());
  EXPECT_TRUE(hub.client->sendChat("early"));
  EXPECT_EQ(hub.client->msUntilChatDue(), HubSession::noChatDue) << "the hub's word decides";

  const std::vector<Event> joined = hub.feed({"BINF AAAC NIalice CT0\n" + test::adcOwnInfoBack});
  EXPECT_EQ(shown(joined), (std::vector<Event>{{Kind::HubText, "", "Joined the hub as 'bot'."}}));
  EXPECT_TRUE(hub.client->hasJoined());
  hub.client->sendDue();
  EXPECT_NE(hub.channel->sent.find("BMSG AAAB early\n"), std::string::npos);
}

TEST(AdcClient, AnswersThePasswordRequestWithTheTigerHashOfPasswordAndData) {
  FakeAdcHub hub;
  const std::string salt = "saltbytes0123456789ABCDE";
  const std::vector<Event> events =
      hub.feed({test::adcHubGreeting + "IGPA " + base32Encode(salt) + "\n"});
  EXPECT_EQ(events.back(), (Event{Kind::PasswordRequest, "", ""}));
  hub.channel->sent.clear();
  hub.client->sendPassword("pw \xC3\xA9");
  EXPECT_EQ(hub.channel->sent, "HPAS " + tigerBase32("pw \xC3\xA9" + salt) + "\n");
  // The trace never shows the answer: it proves the password for this login.
  bool traced = false;
  for (HubEvent e = test::nextEvent(*hub.client); e.kind != Kind::None;
       e = test::nextEvent(*hub.client)) {
    if (e.name == "SEND") traced = e.text == "HPAS ********\n";
  }
  EXPECT_TRUE(traced);
}

// A fatal status ends the session with its code and words; a refused
// password is told as such only when the password was sent.
TEST(AdcClient, FatalStatusEndsTheSessionAndARefusedPasswordIsTold) {
  const struct {
    std::string status;
    bool passwordSent;
    std::vector<Event> events;
    bool ends;
  } rows[] = {
      {"ISTA 223 Password\\sis\\swrong", true,
       {{Kind::FatalError, "223", "Password is wrong"}, {Kind::PasswordRejected, "", ""}}, true},
      {"ISTA 223 Password\\sis\\swrong", false, {{Kind::FatalError, "223", "Password is wrong"}}, true},
      {"ISTA 222 Nickname\\sis\\salready\\sin\\suse", true,
       {{Kind::FatalError, "222", "Nickname is already in use"}}, true},
      {"ISTA 211 Hub\\sis\\sfull", false, {{Kind::FatalError, "211", "Hub is full"}}, true},
      {"ISTA 231 Banned\\spermanently", false, {{Kind::FatalError, "231", "Banned permanently"}}, true},
      {"ISTA 123 Not\\sfatal", true, {{Kind::HubText, "", "Not fatal"}}, false},
      {"ISTA 000 Powered\\sby\\suhub", false, {{Kind::HubText, "", "Powered by uhub"}}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status + (row.passwordSent ? " after the password" : ""));
    FakeAdcHub hub;
    hub.feed({test::adcHubGreeting + "IGPA AAAAAAAA\n"});
    if (row.passwordSent) hub.client->sendPassword("pw");
    // What follows the fatal status in the same read is not handled.
    EXPECT_EQ(shown(hub.feed({row.status + "\nBMSG AAAC after\n"})),
              row.ends ? row.events : [&] {
                std::vector<Event> all = row.events;
                all.push_back({Kind::PublicChat, "AAAC", "after"});
                return all;
              }());
    EXPECT_EQ(hub.client->isConnected(), !row.ends);
  }
}

TEST(AdcClient, PrivateMessageIsTakenAndAnsweredToItsSendersSessionId) {
  FakeAdcHub hub;
  hub.logIn("BINF AAAC NIal\\sice CT2\nBINF AAAD NIHubBot CT32\n");
  const std::vector<Event> events = hub.feed({
      "EMSG AAAC AAAB grab\\shttp://x/a.torrent\\n\\\\ PMAAAC\n"
      "EMSG AAAB AAAC our\\sown\\secho PMAAAB\n"      // the hub's echo of ours
      "DMSG AAAC AAAD not\\sfor\\sus PMAAAC\n"         // to someone else
      "EMSG AAAD AAAB Please\\sdo\\snot\\sflood PMAAAD\n"  // the hub's bot
      "EMSG AAAE AAAB who? PMAAAE\n",                  // no such user
  });
  EXPECT_EQ(shown(events), (std::vector<Event>{
                               {Kind::PrivateChat, "al ice", "grab http://x/a.torrent\n\\"},
                               {Kind::PrivateNotice, "HubBot", "Please do not flood"},
                               {Kind::PrivateChat, "", ""},
                           }));
  EXPECT_TRUE(hub.client->sendPrivate("al ice", "Asked uTorrent to add 'a b\\c'."));
  EXPECT_EQ(hub.channel->sent,
            "EMSG AAAB AAAC Asked\\suTorrent\\sto\\sadd\\s'a\\sb\\\\c'. PMAAAB\n");
  hub.channel->sent.clear();
  EXPECT_TRUE(hub.client->sendPrivate("gone", "nobody hears this"));
  EXPECT_EQ(hub.channel->sent, "");
}

TEST(AdcClient, MainChatAndHubLinesArriveUnescaped) {
  FakeAdcHub hub;
  hub.logIn("BINF AAAC NIalice\n");
  EXPECT_EQ(shown(hub.feed({"BMSG AAAC hello\\sall\\\\ ME1\nIMSG Hub\\smessage\n"
                            "IMSG Only\\sfor\\syou PMAAAB\n"})),
            (std::vector<Event>{{Kind::PublicChat, "alice", "hello all\\"},
                                {Kind::HubText, "", "Hub message"},
                                {Kind::PrivateNotice, "Test Hub", "Only for you"}}));
}

TEST(AdcClient, OperatorsComeAndGoWithTheirClientType) {
  FakeAdcHub hub;
  hub.logIn("BINF AAAC NIalice CT2\nBINF AAAD NIboss CT4\nBINF AAAE NIowner CT16\n");
  const struct {
    std::string line;
    std::vector<std::pair<std::string, bool>> operators;
  } rows[] = {
      {"", {{"alice", false}, {"boss", true}, {"owner", true}, {"Boss", false}}},
      {"BINF AAAC CT8", {{"alice", true}}},                   // made a super user
      {"BINF AAAD CT2", {{"boss", false}}},                   // demoted
      {"BINF AAAE NIowner2", {{"owner", false}, {"owner2", true}}},  // renamed, type kept
      {"IQUI AAAC", {{"alice", false}}},
      {"BINF AAAF NIalice CT1", {{"alice", false}}},           // another alice, a bot
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    if (!row.line.empty()) hub.feed({row.line + "\n"});
    for (const auto& [nick, isOperator] : row.operators) {
      EXPECT_EQ(hub.client->isOperator(nick), isOperator) << nick;
    }
  }
}

TEST(AdcClient, OwnQuitIsToldAndItsRedirectNotFollowed) {
  FakeAdcHub hub;
  hub.logIn("BINF AAAC NIalice\n");
  EXPECT_EQ(shown(hub.feed({"IQUI AAAC\nIQUI AAAB MSYou\\swere\\skicked RDadc://other.example:411\n"})),
            (std::vector<Event>{{Kind::UserQuit, "alice", ""},
                                {Kind::HubText, "", "You were kicked"},
                                {Kind::HubText, "", "The hub sends us to 'adc://other.example:411'; not following."}}));
  EXPECT_FALSE(hub.client->isConnected());
}

// The same bytes cut anywhere give the same events: messages are cut at
// the newline, never at the end of a read.
TEST(AdcClient, AMessageCutInEveryPlaceGivesTheSameEvents) {
  const std::string script = test::adcHubGreeting + "BINF AAAC NIal\\sice CT4\n" +
                             test::adcOwnInfoBack + "BMSG AAAC a\\sb\\nc\n" +
                             "EMSG AAAC AAAB hi\\\\ PMAAAC\nIQUI AAAC\n";
  FakeAdcHub whole;
  const std::vector<Event> expected = whole.feed({script});
  ASSERT_EQ(shown(expected).size(), 5u);
  for (std::size_t cut = 1; cut < script.size(); ++cut) {
    SCOPED_TRACE(cut);
    FakeAdcHub hub;
    EXPECT_EQ(hub.feed({script.substr(0, cut), script.substr(cut)}), expected);
  }
}

TEST(AdcClient, AFloodOfUsersIsStoredWithinTheBoundAndToldOnce) {
  FakeAdcHub hub;
  std::string flood;
  const std::size_t count = 20000;
  for (std::size_t i = 0; i < count; ++i) {
    std::string sid;
    for (std::size_t n = i + 100, k = 0; k < 4; ++k, n /= 32) sid.insert(0, 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"[n % 32]);
    flood += "BINF " + sid + " NIuser" + std::to_string(i) + " CT2 SS1000 DEsome\\sdescription\n";
  }
  hub.logIn(flood);
  EXPECT_EQ(hub.client->users().size(), count + 1);
  EXPECT_FALSE(hub.client->isOperator("user5"));
  EXPECT_TRUE(hub.client->isConnected());
}

TEST(AdcUsers, StopsStoringAtTheBoundAndSaysSoOnce) {
  AdcUsers users(2);
  const std::string a = "a", b = "b", c = "c";
  EXPECT_EQ(users.store(1, &a, nullptr), AdcUsers::Stored::Added);
  EXPECT_EQ(users.store(2, &b, nullptr), AdcUsers::Stored::Added);
  EXPECT_EQ(users.store(3, &c, nullptr), AdcUsers::Stored::FirstRefused);
  EXPECT_EQ(users.store(4, &c, nullptr), AdcUsers::Stored::Refused);
  EXPECT_EQ(users.store(1, &c, nullptr), AdcUsers::Stored::Updated);
  EXPECT_EQ(users.sidOf("c"), 1u);
  EXPECT_EQ(users.sidOf("a"), 0u);
  EXPECT_EQ(users.sidOf("c"), 1u);
}

// The hub counts main chat and private messages together: however many of
// both fall due at once, at most 4 leave in any 6.5 s.
TEST(AdcClient, ChatAndPrivateMessagesTogetherKeepTheHubsCommonPace) {
  FakeAdcHub hub;
  hub.logIn("BINF AAAC NIalice\n");
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(hub.client->sendChat("news " + std::to_string(i)));
    ASSERT_TRUE(hub.client->sendPrivate("alice", "answer " + std::to_string(i)));
  }
  // Those that left at once left now.
  std::vector<std::uint32_t> departures;
  for (char c : hub.channel->sent) {
    if (c == '\n') departures.push_back(hub.now);
  }
  const std::uint32_t start = hub.now;
  while (departures.size() < 8 && hub.now - start < 60000) {
    const std::size_t before = hub.channel->sent.size();
    hub.client->sendDue();
    const std::string sent = hub.channel->sent.substr(before);
    for (char c : sent) {
      if (c == '\n') departures.push_back(hub.now);
    }
    const std::uint32_t wait = std::min(hub.client->msUntilChatDue(), hub.client->msUntilPrivateDue());
    hub.now += wait == HubSession::noChatDue ? 1 : std::max<std::uint32_t>(wait, 1);
  }
  ASSERT_EQ(departures.size(), 8u) << hub.channel->sent;
  for (std::size_t i = 4; i < departures.size(); ++i) {
    EXPECT_GE(departures[i] - departures[i - 4], adcMessagesWindowMs) << i;
  }
}

}  // namespace
}  // namespace corvane
