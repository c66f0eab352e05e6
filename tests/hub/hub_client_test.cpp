#include "hub/hub_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hub/framing.h"
#include "hub/hub_limits.h"
#include "net/wait_set.h"
#include "tests/support/fake_channel.h"
#include "tests/support/fake_hub.h"
#include "tests/support/hub_events.h"
#include "tests/support/hub_wait.h"
#include "tests/support/loopback_peer.h"

namespace corvane {
namespace {

using test::FakeChannel;

using Ev = test::Event;
using test::FakeHub;

constexpr auto Chat = HubEventKind::PublicChat;
constexpr auto Text = HubEventKind::HubText;
constexpr auto Log = HubEventKind::Log;

// The hub greets the own nick and sends the own information back: the
// login is complete, and main chat leaves.
const std::string loginDone = "$Hello bot|$MyINFO $ALL bot tag$ $$$0$|";

// A fake hub whose client has logged in; what the login sent and queued
// is gone.
struct JoinedHub : FakeHub {
  JoinedHub() {
    feed({loginDone});
    channel->sent.clear();
    channel->sendCalls = 0;
  }
};

TEST(HubClientPump, TurnsMessagesIntoEvents) {
  using namespace std::string_literals;
  struct Row {
    std::string chunk;
    std::vector<Ev> events;
  };
  const Row rows[] = {
      {"<a> hi|<b> yo|", {{Chat, "a", "hi"}, {Chat, "b", "yo"}}},
      {"no bar at all", {}},
      {"||", {{Text, "", ""}, {Text, "", ""}}},
      {"<a>hi|", {{Log, "ERROR", "Invalid public message"}}},
      {"<> empty sender|", {{Chat, "", "empty sender"}}},
      {"<a> b> c|", {{Chat, "a", "b> c"}}},
      {"Welcome to the hub|", {{Text, "", "Welcome to the hub"}}},
      // the text arrives as the sender typed it; the nick stays as sent
      {"<a> 1&#124;2 &#36;3 &amp;#36;|", {{Chat, "a", "1|2 $3 &#36;"}}},
      {"<a&#36;b> x|", {{Chat, "a&#36;b", "x"}}},
      // a zero byte ends nothing: text from the hub may hold any byte
      {"<a> x\0y|\0|"s, {{Chat, "a", "x\0y"s}, {Text, "", "\0"s}}},
      {"$To: bot From: a\0b $<a\0b> p\0q|"s, {{HubEventKind::PrivateChat, "a\0b"s, "p\0q"s}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.chunk);
    FakeHub hub;
    EXPECT_EQ(hub.feed({row.chunk}), row.events);
  }
}

TEST(HubClientPump, TracesEveryChunkBeforeItsMessages) {
  FakeHub hub;
  hub.channel->feed("<a> hi|");
  hub.client->pump();
  const HubEvent first = test::nextEvent(*hub.client);
  EXPECT_EQ(first.kind, Log);
  EXPECT_EQ(first.name, "RECV");
  EXPECT_EQ(first.text, "<a> hi|");
}

TEST(HubClientPump, TracesNothingUntilAsked) {
  FakeChannel* channel = nullptr;
  HubClient client(test::fakeConnection(channel), "hub.test", "bot", [] { return 0u; });
  EXPECT_EQ(test::nextEvent(client).name, "CONN");
  channel->feed(loginDone);
  client.pump();
  HubEvent e;
  while (client.takeEvent(e)) EXPECT_NE(e.kind, Log) << e.name;
  channel->sent.clear();
  channel->feed("<a> hi|");
  client.sendChat("x");
  client.pump();
  const HubEvent chat = test::nextEvent(client);
  EXPECT_EQ(chat.kind, Chat);
  EXPECT_EQ(test::nextEvent(client).kind, HubEventKind::None);
  EXPECT_EQ(channel->sent, "<bot> x|");

  client.setTracing(true);
  channel->feed("<a> yo|");
  client.sendChat("y");
  client.pump();
  EXPECT_EQ(test::nextEvent(client).name, "SEND");
  EXPECT_EQ(test::nextEvent(client).name, "RECV");
  EXPECT_EQ(test::nextEvent(client).kind, Chat);
}

TEST(HubClientPump, CompletesMessageSplitAcrossReceivesAtEveryCut) {
  const std::string stream = "<a> hi|$Unknown x|Welcome|<b> yo|";
  FakeHub reference;
  const std::vector<Ev> whole = reference.feed({stream});
  ASSERT_EQ(whole.size(), 4u);
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    FakeHub hub;
    EXPECT_EQ(hub.feed({stream.substr(0, cut), stream.substr(cut)}), whole);
  }
}

TEST(HubClientPump, DropsUnfinishedMessageOverTheLimit) {
  FakeHub hub;
  std::vector<std::string> chunks(HubClient::maxUnfinishedMessage / 65536 + 1,
                                  std::string(65536, 'x'));
  chunks.push_back("tail|<a> hi|");
  const std::vector<Ev> events = hub.feed(chunks);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, Log);
  EXPECT_EQ(events[0].name, "ERROR");
  EXPECT_EQ(events[1], (Ev{Chat, "a", "hi"}));
}

TEST(HubClientPump, HandsOutEventsQueuedBeforeTheClose) {
  FakeHub hub;
  hub.channel->feed("<a> last words|");
  hub.channel->closeAfterFed();
  hub.client->pump();
  hub.client->pump();
  EXPECT_FALSE(hub.client->isConnected());
  EXPECT_EQ(test::nextEvent(*hub.client).name, "RECV");
  EXPECT_EQ(test::nextEvent(*hub.client).text, "last words");
  EXPECT_EQ(test::nextEvent(*hub.client).kind, HubEventKind::None);
}

// A hub that relays chat without pause: every receive fills the buffer
// with lines of "<u> flood|", the last one cut wherever the buffer ends.
class FloodChannel final : public ByteChannel {
 public:
  static constexpr std::string_view line = "<u> flood|";

  IoResult receive(char* buffer, std::size_t capacity) override {
    ++receives;
    for (std::size_t i = 0; i < capacity; ++i) buffer[i] = line[(bytes + i) % line.size()];
    bytes += capacity;
    return {IoStatus::Done, capacity};
  }
  IoResult send(const char*, std::size_t length) override { return {IoStatus::Done, length}; }
  void close() override {}

  std::size_t receives = 0;
  std::size_t bytes = 0;
};

TEST(HubClientPump, ReadsOnceAndAtMostItsBoundFromAHubThatNeverPauses) {
  auto flood = std::make_unique<FloodChannel>();
  FloodChannel& hub = *flood;
  HubClient client(std::make_unique<TcpConnection>(std::move(flood)), "hub.test", "bot",
                   [] { return 0u; });
  HubEvent e;
  ASSERT_TRUE(client.takeEvent(e));
  EXPECT_EQ(e.name, "CONN");
  const std::size_t mostLines = HubClient::maxReadPerPump / FloodChannel::line.size() + 1;
  std::size_t chats = 0;
  for (int pump = 0; pump < 4; ++pump) {
    SCOPED_TRACE(pump);
    const std::size_t receives = hub.receives;
    const std::size_t bytes = hub.bytes;
    client.pump();
    const std::size_t afterPump = hub.receives;
    EXPECT_LE(afterPump - receives, 1u);
    EXPECT_LE(hub.bytes - bytes, HubClient::maxReadPerPump);
    // Draining ends with what that read brought: taking events never reads
    // (the count only keeps a fault from draining for ever).
    std::size_t taken = 0;
    while (taken <= mostLines && client.takeEvent(e)) {
      EXPECT_EQ(e.kind, Chat);
      ++taken;
    }
    EXPECT_GT(taken, 0u);
    EXPECT_LE(taken, mostLines);
    EXPECT_EQ(hub.receives, afterPump) << "none while draining";
    chats += taken;
  }
  EXPECT_EQ(chats, hub.bytes / FloodChannel::line.size()) << "every whole line read, once";
}

TEST(HubClient, TakeEventOnEmptyQueueIsFalseAndLeavesTheEventAlone) {
  FakeHub hub;
  HubEvent e{HubEventKind::HubText, "kept", "as it was"};
  EXPECT_FALSE(hub.client->takeEvent(e));
  EXPECT_EQ(e.kind, HubEventKind::HubText);
  EXPECT_EQ(e.name, "kept");
  EXPECT_EQ(e.text, "as it was");
}

TEST(HubClient, FailedConnectionIsDisconnectedAndReportsOnlyConn) {
  HubClient client(std::make_unique<TcpConnection>(std::unique_ptr<ByteChannel>()),
                   "no-such-host.invalid", "bot");
  EXPECT_FALSE(client.isConnected());
  const HubEvent conn = test::nextEvent(client);
  EXPECT_EQ(conn.kind, Log);
  EXPECT_EQ(conn.name, "CONN");
  EXPECT_EQ(conn.text, "no-such-host.invalid");
  EXPECT_EQ(test::nextEvent(client).kind, HubEventKind::None);
  EXPECT_FALSE(client.sendChat("nobody hears this"));
  EXPECT_FALSE(client.sendPrivate("anyone", "nor this"));
  client.pump();
  EXPECT_EQ(test::nextEvent(client).kind, HubEventKind::None);
}

// The owner names the cause when the hub could not be reached (a hub that
// was reached and closed later has none: see TalksToLoopbackHub).
TEST(HubClient, SaysWhyItsConnectionCouldNotBeMade) {
  std::uint16_t refusing;
  {
    test::LoopbackPeer gone;
    refusing = gone.port();
  }
  HubClient refused("127.0.0.1", refusing, "bot");
  for (int i = 0; i < 100 && refused.isConnected(); ++i) {
    test::waitForTraffic(refused, 1000);
    refused.pump();
  }
  ASSERT_FALSE(refused.isConnected());
  EXPECT_EQ(refused.connectFailure(), platform::ConnectFailure::Refused);
}

TEST(HubClient, SendsChatAndPrivateFormsAndTracesThem) {
  JoinedHub hub;
  hub.client->sendChat("hello");
  hub.client->sendPrivate("alice", "hi there");
  EXPECT_EQ(hub.channel->sent, "<bot> hello|$To: alice From: bot $<bot> hi there|");
  const HubEvent trace = test::nextEvent(*hub.client);
  EXPECT_EQ(trace.name, "SEND");
  EXPECT_EQ(trace.text, "<bot> hello|");
}

TEST(HubClient, EscapesOutsideTextButNotTheNickOrTheFrame) {
  using namespace std::string_literals;
  struct Row {
    std::string text;
    std::string chat;
    std::string privateMessage;
  };
  const Row rows[] = {
      {"a|b", "<bot> a&#124;b|", "$To: al|ce From: bot $<bot> a&#124;b|"},
      {"$Quit x", "<bot> &#36;Quit x|", "$To: al|ce From: bot $<bot> &#36;Quit x|"},
      {"&#36; & &amp;", "<bot> &amp;#36; & &amp;amp;|",
       "$To: al|ce From: bot $<bot> &amp;#36; & &amp;amp;|"},
      {"50% off", "<bot> 50% off|", "$To: al|ce From: bot $<bot> 50% off|"},
      // a zero byte would end the line for a hub written in C
      {"a\0b\0"s, "<bot> a\xEF\xBF\xBD" "b\xEF\xBF\xBD|",
       "$To: al|ce From: bot $<bot> a\xEF\xBF\xBD" "b\xEF\xBF\xBD|"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    JoinedHub hub;
    hub.client->sendChat(row.text);
    EXPECT_EQ(hub.channel->sent, row.chat);
    hub.channel->sent.clear();
    hub.client->sendPrivate("al|ce", row.text);
    EXPECT_EQ(hub.channel->sent, row.privateMessage);
  }
  FakeHub hub;
  hub.client->sendRaw("<bot> a|b|");
  EXPECT_EQ(hub.channel->sent, "<bot> a|b|");
}

TEST(HubClient, TraceOfSentTextNeverHoldsThePassword) {
  struct Row {
    const char* text;
    const char* trace;
  };
  const Row rows[] = {
      {"$MyPass s3cret|", "$MyPass ********|"},
      {"$MyPass |", "$MyPass ********|"},
      {"$MyPass pa|ss|", "$MyPass ********|"},
      {"$Version 1|$MyPass s3cret|", "$Version 1|$MyPass ********|"},
      {"$MyPassword x|", "$MyPassword x|"},
      {"<bot> $MyPass x|", "<bot> $MyPass x|"},
      {"$GetNickList|", "$GetNickList|"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    FakeHub hub;
    hub.client->sendRaw(row.text);
    EXPECT_EQ(hub.channel->sent, row.text);  // the hub gets it unchanged
    EXPECT_EQ(hub.drain(), (std::vector<Ev>{{Log, "SEND", row.trace}}));
  }
}

// The main-chat messages among the texts sent, in order.
std::vector<std::string> chatSent(const std::string& sent) {
  std::vector<std::string> lines;
  forEachTerminated(sent, "|", [&lines](std::string_view message) {
    if (message.substr(0, 6) == "<bot> ") lines.emplace_back(message.substr(6));
  });
  return lines;
}

constexpr std::uint32_t window = ChatPacer::windowMs;

TEST(HubClientChat, LeavesFourPerWindowInOrderAtTheNextSendDueWhenDue) {
  JoinedHub hub;
  const std::uint32_t t0 = hub.now;
  std::vector<std::string> wire;
  for (int i = 0; i < 10; ++i) {
    hub.client->sendChat("no " + std::to_string(i) + "|$");
    wire.push_back("no " + std::to_string(i) + "&#124;&#36;");
  }
  struct Row {
    std::uint32_t after;  // ms after the ten were given
    std::size_t sent;
    std::uint32_t due;
  };
  const Row rows[] = {{0, 4, window},          {window - 1, 4, 1},         {window, 8, window},
                      {window + 5, 8, window - 5}, {2 * window - 1, 8, 1},
                      {2 * window, 10, HubClient::noChatDue}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.after);
    hub.now = t0 + row.after;
    hub.client->sendDue();
    EXPECT_EQ(chatSent(hub.channel->sent).size(), row.sent);
    EXPECT_EQ(hub.client->msUntilChatDue(), row.due);
  }
  EXPECT_EQ(chatSent(hub.channel->sent), wire);
}

// 1,000 torrents finishing at once: the pace lets 4 go, 100 wait, the
// rest are refused, and those that wait leave in order over 25 windows.
TEST(HubClientChat, AtMostAHundredWaitAndTheyLeaveInOrder) {
  JoinedHub hub;
  const std::uint32_t t0 = hub.now;
  std::vector<std::string> taken;
  std::size_t refused = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::string text = "finished " + std::to_string(i);
    if (hub.client->sendChat(text)) {
      taken.push_back(text);
    } else {
      ++refused;
    }
  }
  ASSERT_EQ(taken.size(), ChatPacer::textsPerWindow + maxWaitingAnnouncements);
  EXPECT_EQ(taken.back(), "finished 103");
  EXPECT_EQ(refused, 1000 - taken.size());
  EXPECT_EQ(chatSent(hub.channel->sent).size(), ChatPacer::textsPerWindow);

  for (std::uint32_t windows = 1; windows <= 25; ++windows) {
    SCOPED_TRACE(windows);
    hub.now = t0 + windows * window - 1;
    hub.client->sendDue();
    EXPECT_EQ(chatSent(hub.channel->sent).size(), 4u * windows) << "not before its window";
    hub.now += 1;
    if (windows == 1) {
      // The texts due leave first and make room for a new one.
      ASSERT_TRUE(hub.client->sendChat("late"));
      taken.push_back("late");
    } else {
      hub.client->sendDue();
    }
    EXPECT_EQ(chatSent(hub.channel->sent).size(), std::min<std::size_t>(4u * (windows + 1), 104));
  }
  hub.now += window;
  hub.client->sendDue();
  EXPECT_EQ(chatSent(hub.channel->sent), taken);
  EXPECT_EQ(hub.client->msUntilChatDue(), HubClient::noChatDue);
}

TEST(HubClient, SendDueSendsWhatWaitedAndWhatFellDueWithoutReading) {
  JoinedHub hub;
  hub.channel->refusesSends = true;
  hub.client->sendRaw("$MyPass x|");
  for (const char* text : {"0", "1", "2", "3", "4"}) hub.client->sendChat(text);
  hub.client->sendPrivate("alice", "hi");
  EXPECT_EQ(hub.channel->sent, "");
  hub.channel->refusesSends = false;
  hub.channel->feed("<a> not read by sendDue|");
  hub.client->sendDue();
  EXPECT_EQ(hub.channel->sent,
            "$MyPass x|<bot> 0|<bot> 1|<bot> 2|<bot> 3|$To: alice From: bot $<bot> hi|");
  hub.now += window;
  hub.client->sendDue();
  EXPECT_EQ(chatSent(hub.channel->sent).size(), 5u);
  EXPECT_TRUE(hub.channel->hasFedBytes());
  for (const Ev& e : hub.drain()) EXPECT_EQ(e.name, "SEND") << e;
}

TEST(HubClientChat, PrivateMessagesAndProtocolTextsDoNotWaitBehindChat) {
  JoinedHub hub;
  for (int i = 0; i < 6; ++i) hub.client->sendChat("announcement");
  hub.client->sendPrivate("alice", "answer");
  hub.client->sendRaw("$MyPass x|");
  const std::string sent = hub.channel->sent;
  EXPECT_EQ(chatSent(sent).size(), 4u);
  const std::string atOnce = "$To: alice From: bot $<bot> answer|$MyPass x|";
  ASSERT_GE(sent.size(), atOnce.size());
  EXPECT_EQ(sent.substr(sent.size() - atOnce.size()), atOnce);
  hub.now += window;
  hub.client->sendDue();
  EXPECT_EQ(chatSent(hub.channel->sent).size(), 6u);
}

TEST(HubClientChat, TextsNotSentBeforeTheCloseAreTakenBackAsGiven) {
  JoinedHub hub;
  for (const char* text : {"1", "2", "3", "4", "5 a|b", "6 $c"}) hub.client->sendChat(text);
  hub.channel->closeAfterFed();
  hub.client->pump();
  ASSERT_FALSE(hub.client->isConnected());
  EXPECT_EQ(hub.client->msUntilChatDue(), HubClient::noChatDue);
  hub.now += window;
  hub.client->pump();
  EXPECT_EQ(chatSent(hub.channel->sent).size(), 4u);
  EXPECT_EQ(hub.client->takeUnsentChat(), (std::deque<std::string>{"5 a|b", "6 $c"}));
  EXPECT_TRUE(hub.client->takeUnsentChat().empty());
  EXPECT_FALSE(hub.client->sendChat("7"));  // dropped: the connection is closed
  EXPECT_TRUE(hub.client->takeUnsentChat().empty());
}

// The private messages among the texts sent, as recipient and text.
std::vector<std::string> privateSent(const std::string& sent) {
  std::vector<std::string> messages;
  forEachTerminated(sent, "|", [&messages](std::string_view message) {
    constexpr std::string_view to = "$To: ";
    constexpr std::string_view frame = " From: bot $<bot> ";
    if (message.substr(0, to.size()) != to) return;
    const std::size_t at = message.find(frame);
    messages.push_back(std::string(message.substr(to.size(), at - to.size())) + ": " +
                       std::string(message.substr(at + frame.size())));
  });
  return messages;
}

constexpr std::uint32_t privateWindow = privateWindowMs;
constexpr std::uint32_t sameWindow = samePrivateWindowMs;

TEST(HubClientPrivate, LeavesByTheHubsRulesInOrderAtTheNextSendDueWhenDue) {
  struct Step {
    std::uint32_t after;  // ms after the answers were given
    std::size_t sent;
    std::uint32_t due;
  };
  struct Row {
    const char* name;
    std::vector<std::string> texts;  // to user0, user1, ... in turn
    std::vector<Step> steps;
  };
  const Row rows[] = {
      {"eight users at once",
       {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7"},
       {{0, 4, privateWindow},
        {privateWindow - 1, 4, 1},
        {privateWindow, 8, HubClient::noPrivateDue}}},
      {"six equal answers",
       {"no", "no", "no", "no", "no", "no"},
       {{0, 4, sameWindow},
        {privateWindow, 4, sameWindow - privateWindow},
        {sameWindow - 1, 4, 1},
        {sameWindow, 6, HubClient::noPrivateDue}}},
      {"an equal answer that waits holds another behind it",
       {"no", "no", "no", "no", "no", "a link"},
       {{0, 4, sameWindow},
        {privateWindow, 4, sameWindow - privateWindow},
        {sameWindow, 6, HubClient::noPrivateDue}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeHub hub;
    const std::uint32_t t0 = hub.now;
    std::vector<std::string> wire;
    for (std::size_t i = 0; i < row.texts.size(); ++i) {
      const std::string user = "user" + std::to_string(i);
      hub.client->sendPrivate(user, row.texts[i] + " $|");
      wire.push_back(user + ": " + row.texts[i] + " &#36;&#124;");
    }
    for (const Step& step : row.steps) {
      SCOPED_TRACE(step.after);
      hub.now = t0 + step.after;
      hub.client->sendDue();
      EXPECT_EQ(privateSent(hub.channel->sent).size(), step.sent);
      EXPECT_EQ(hub.client->waitingPrivateCount(), row.texts.size() - step.sent);
      EXPECT_EQ(hub.client->msUntilPrivateDue(), step.due);
    }
    EXPECT_EQ(privateSent(hub.channel->sent), wire);
  }
}

TEST(HubClientPrivate, AtMostAHundredAnswersWait) {
  FakeHub hub;
  const std::size_t atOnce = privateMessagesPerWindow;
  for (std::size_t i = 0; i < atOnce + maxWaitingAnswers; ++i) {
    ASSERT_TRUE(hub.client->sendPrivate("user" + std::to_string(i), "link " + std::to_string(i)));
  }
  EXPECT_FALSE(hub.client->sendPrivate("late", "refused"));
  EXPECT_EQ(hub.client->waitingPrivateCount(), maxWaitingAnswers);
  hub.now += privateWindow;  // four fall due and leave first, making room
  EXPECT_TRUE(hub.client->sendPrivate("later", "taken"));
  EXPECT_EQ(privateSent(hub.channel->sent).size(), 2 * atOnce);
  EXPECT_EQ(hub.client->waitingPrivateCount(), maxWaitingAnswers - atOnce + 1);
}

TEST(HubClientPrivate, ChatAndPrivateMessagesArePacedApart) {
  JoinedHub hub;
  for (int i = 0; i < 5; ++i) hub.client->sendChat("news " + std::to_string(i));
  for (int i = 0; i < 5; ++i) hub.client->sendPrivate("alice", "answer " + std::to_string(i));
  EXPECT_EQ(chatSent(hub.channel->sent).size(), 4u);
  EXPECT_EQ(privateSent(hub.channel->sent).size(), 4u);
  EXPECT_EQ(hub.client->msUntilChatDue(), window);
  EXPECT_EQ(hub.client->msUntilPrivateDue(), privateWindow);
}

TEST(HubClientPrivate, WaitingMessagesNeverLeaveOnceTheConnectionClosed) {
  FakeHub hub;
  for (int i = 0; i < 6; ++i) hub.client->sendPrivate("alice", std::to_string(i));
  hub.channel->closeAfterFed();
  hub.client->pump();
  ASSERT_FALSE(hub.client->isConnected());
  EXPECT_EQ(hub.client->msUntilPrivateDue(), HubClient::noPrivateDue);
  hub.now += sameWindow;
  hub.client->pump();
  EXPECT_FALSE(hub.client->sendPrivate("alice", "7"));  // dropped: the connection is closed
  EXPECT_EQ(privateSent(hub.channel->sent).size(), 4u);
  EXPECT_EQ(hub.client->waitingPrivateCount(), 2u);
}

constexpr std::uint32_t settle = loginSettleMs;
constexpr std::uint32_t noDeadline = 0xFFFFFFFFu;

// The earliest moment the client asks its owner's wait to end at.
std::uint32_t wakeOf(const HubClient& client) {
  WaitSet set(noDeadline);
  client.addWaits(set);
  return set.timeoutMs();
}

// The login is complete once the hub sends the own information back after
// greeting the own nick, or `loginSettleMs` after the client sent its
// own; until then the client's owner must be woken at that moment.
TEST(HubClientLogin, IsCompleteOnceTheHubSendsTheOwnInfoBackOrTheLoginSettles) {
  const std::string greeting = "$Hello bot|";
  const std::string infoBack = "$MyINFO $ALL bot <Other V:1>$ $$$5$|";
  struct Row {
    const char* what;
    std::string messages;
    bool atOnce;       // complete once the messages are read
    bool afterSettle;  // complete `loginSettleMs` after they were read
  };
  const Row rows[] = {
      {"the own information sent back, as the hub wrote it", greeting + infoBack, true, true},
      {"the greeting alone", greeting, false, true},
      {"others' information", greeting + "$MyINFO $ALL botty x$ $$$0$|", false, true},
      {"the own information before the greeting", infoBack + greeting, false, true},
      {"no greeting of the own nick", "$Lock abc|$GetPass|$Hello alice|$Hello Bot|" + infoBack,
       false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FakeHub hub;
    hub.feed({row.messages});
    const bool greeted = row.messages.find(greeting) != std::string::npos;
    const std::uint32_t t0 = hub.now;
    for (const std::uint32_t after : {0u, settle - 1, settle}) {
      SCOPED_TRACE(after);
      hub.now = t0 + after;
      const bool complete = after < settle ? row.atOnce : row.afterSettle;
      EXPECT_EQ(hub.client->hasJoined(), complete);
      EXPECT_EQ(wakeOf(*hub.client), greeted && !complete ? settle - after : noDeadline);
    }
  }
  // Once complete, it stays so when the tick comes round again.
  FakeHub hub;
  hub.feed({greeting});
  hub.now += settle;
  hub.client->sendDue();
  ASSERT_TRUE(hub.client->hasJoined());
  hub.now += 0xFFFFFFFFu - settle;
  EXPECT_TRUE(hub.client->hasJoined());
  hub.client->pump();
  EXPECT_TRUE(hub.client->hasJoined());
}

// Main chat given before the login is complete waits in the client, never
// on the wire, and leaves at the pace once the login is: the hub drops
// chat without a word while it is still taking the login.
TEST(HubClientLogin, ChatGivenBeforeTheLoginIsCompleteLeavesOnlyOnceItIs) {
  struct Row {
    const char* what;
    std::uint32_t infoBackAfter;  // the own information comes back this long after the greeting
    std::uint32_t leavesAfter;
  };
  const Row rows[] = {
      {"the hub sends the own information back", 1200, 1200},
      {"the hub never sends it back", noDeadline, settle},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FakeHub hub;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(hub.client->sendChat("held " + std::to_string(i)));
    EXPECT_EQ(hub.client->msUntilChatDue(), HubClient::noChatDue)
        << "no moment before the greeting";
    hub.feed({"$Hello bot|<alice> hi|"});
    const std::uint32_t t0 = hub.now;
    EXPECT_EQ(hub.client->msUntilChatDue(), settle);
    for (const std::uint32_t after : {0u, row.leavesAfter - 1, row.leavesAfter}) {
      SCOPED_TRACE(after);
      hub.now = t0 + after;
      if (after == row.infoBackAfter) hub.feed({"$MyINFO $ALL bot x$ $$$0$|"});
      hub.client->sendDue();
      EXPECT_EQ(chatSent(hub.channel->sent).size(), after < row.leavesAfter ? 0u : 4u);
    }
    EXPECT_EQ(hub.client->msUntilChatDue(), window) << "then at the pace";
    hub.now += window;
    hub.client->sendDue();
    EXPECT_EQ(chatSent(hub.channel->sent),
              (std::vector<std::string>{"held 0", "held 1", "held 2", "held 3", "held 4"}));
  }
  // Lost before the login was complete: the owner takes them all back.
  FakeHub hub;
  hub.feed({"$Hello bot|"});
  for (const char* text : {"a", "b"}) hub.client->sendChat(text);
  hub.channel->closeAfterFed();
  hub.client->pump();
  ASSERT_FALSE(hub.client->isConnected());
  EXPECT_EQ(hub.client->takeUnsentChat(), (std::deque<std::string>{"a", "b"}));
  EXPECT_TRUE(chatSent(hub.channel->sent).empty());
}

TEST(HubClient, TalksToLoopbackHub) {
  test::LoopbackPeer peer;
  HubClient client("127.0.0.1", peer.port(), "bot");
  ASSERT_TRUE(client.isConnected());
  ASSERT_TRUE(peer.accept());
  ASSERT_TRUE(peer.send("$Hello bot|<hub> welcome|"));
  HubEvent e;
  for (int i = 0; i < 100 && e.kind != Chat; ++i) {
    test::waitForTraffic(client, 1000);
    client.pump();
    while (client.takeEvent(e) && e.kind != Chat) {
    }
  }
  EXPECT_EQ(e.text, "welcome") << "others' chat comes before the login is complete";
  ASSERT_TRUE(peer.receiveUntil("$MyINFO $ALL bot "));
  EXPECT_TRUE(client.sendChat("thanks"));
  client.sendDue();
  // The own information comes back: only now does the chat leave.
  ASSERT_TRUE(peer.send("$MyINFO $ALL bot tag$ $$$0$|"));
  for (int i = 0; i < 100 && !client.hasJoined(); ++i) {
    test::waitForTraffic(client, 1000);
    client.pump();
  }
  client.sendDue();
  EXPECT_TRUE(peer.receiveUntil("<bot> thanks|"));
  peer.closeClient();
  for (int i = 0; i < 100 && client.isConnected(); ++i) {
    test::waitForTraffic(client, 1000);
    client.pump();
  }
  EXPECT_FALSE(client.isConnected());
  EXPECT_EQ(client.connectFailure(), platform::ConnectFailure::None) << "it was reached";
}

// A hub that speaks CP1251, as Russian-speaking hubs do: its bytes for the
// words the tests use, and the program's UTF-8 for them.
struct Cp1251 {
  static TextEncoding encoding() { return *TextEncoding::open(1251); }
  // "бот", "Вася", "привет", "Хаб", "Фильм", "пароль", "й"
  static constexpr const char* bot = "\xE1\xEE\xF2";
  static constexpr const char* vasya = "\xC2\xE0\xF1\xFF";
  static constexpr const char* privet = "\xEF\xF0\xE8\xE2\xE5\xF2";
  static constexpr const char* hub = "\xD5\xE0\xE1";
  static constexpr const char* film = "\xD4\xE8\xEB\xFC\xEC";
  static constexpr const char* password = "\xEF\xE0\xF0\xEE\xEB\xFC";
  static constexpr const char* shortI = "\xE9";
};

// Everything the hub sends is UTF-8 once it is an event: nicks, chat and
// private texts after their escapes are undone, the hub's name and its
// notices. A byte CP1251 leaves undefined (0x98) shows as U+FFFD.
TEST(HubClientEncoding, TextsFromACodePageHubBecomeUtf8AfterUnescaping) {
  using namespace std::string_literals;
  using C = Cp1251;
  const std::string vasya = C::vasya;
  struct Row {
    std::string chunk;
    std::vector<Ev> events;
  };
  const Row rows[] = {
      {"<"s + C::vasya + "> " + C::privet + " &#36;5 &#124; " + C::shortI + "|",
       {{Chat, "Вася", "привет $5 | й"}}},
      // an entity next to a converted letter, and one typed as text
      {"<a> "s + C::shortI + "&amp;#36;" + C::shortI + "|", {{Chat, "a", "й&#36;й"}}},
      {"<a> x\x98y|", {{Chat, "a", "x\xEF\xBF\xBDy"}}},
      {"<a> \x88 5|", {{Chat, "a", "€ 5"}}},
      {"$To: "s + C::bot + " From: " + C::vasya + " $<" + C::vasya + "> " + C::privet +
           " &#124;|",
       {{HubEventKind::PrivateChat, "Вася", "привет |"}}},
      {"$To: "s + C::bot + " From: " + C::vasya + " $<" + C::hub + "> " + C::privet + "|",
       {{HubEventKind::PrivateNotice, "Хаб", "привет"}}},
      {"$HubName "s + C::hub + " " + C::film + "|", {{Text, "", "Now talking on 'Хаб Фильм'."}}},
      {"$Hello "s + C::vasya + "|", {{HubEventKind::UserAdded, "Вася", ""}}},
      {"$NickList "s + C::vasya + "$$" + C::hub + "$$|",
       {{Log, "", "Got a nicklist."},
        {HubEventKind::UserAdded, "Вася", ""},
        {HubEventKind::UserAdded, "Хаб", ""}}},
      {"$Quit "s + C::vasya + "|", {{HubEventKind::UserQuit, "Вася", ""}}},
      {C::privet + " "s + C::vasya + "|", {{Text, "", "привет Вася"}}},
      {"$Odd "s + C::shortI + "|", {{Text, "", "The server sent an unknown command: '$Odd й'."}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.chunk);
    FakeHub hub(C::encoding(), "бот");
    EXPECT_EQ(hub.feed({row.chunk}), row.events);
  }
}

// The user list and the operator list hold UTF-8 nicks, so a nick from
// the hub is found, and asked about, as events name it.
TEST(HubClientEncoding, RosterHoldsUtf8NicksAndDescriptions) {
  using C = Cp1251;
  FakeHub hub(C::encoding(), "бот");
  hub.feed({std::string("$MyINFO $ALL ") + C::vasya + " " + C::privet + " <DC++>$ $10\x01$$0$|" +
            "$OpList " + C::vasya + "$$|"});
  const HubUser* user = hub.client->roster().users().find("Вася");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->description, "привет <DC++>");
  EXPECT_TRUE(hub.client->isOperator("Вася"));
  EXPECT_FALSE(hub.client->isOperator(C::vasya));
}

// What goes to the hub leaves in its bytes: the nick at login and in every
// frame, the texts converted before they are escaped ("?" for what CP1251
// lacks, and for a zero byte, U+FFFD being one of those), the recipient,
// the password. The lock's key is bytes and stays as it is.
TEST(HubClientEncoding, TextsToACodePageHubLeaveInItsBytes) {
  using namespace std::string_literals;
  using C = Cp1251;
  FakeHub hub(C::encoding(), "бот");
  hub.feed({"$Lock abc Pk=x|"});
  EXPECT_EQ(hub.channel->sent, "$Supports NoGetINFO UserIP2|$Key V0\x10|$ValidateNick "s + C::bot + "|");
  hub.channel->sent.clear();
  hub.client->sendPassword("пароль");
  EXPECT_EQ(hub.channel->sent, "$MyPass "s + C::password + "|");
  hub.channel->sent.clear();
  const std::vector<Ev> greeted = hub.feed({"$Hello "s + C::bot + "|"});
  ASSERT_FALSE(greeted.empty());
  EXPECT_EQ(greeted.back(), (Ev{Text, "", "Joined the hub as 'бот'."}));
  EXPECT_NE(hub.channel->sent.find("$MyINFO $ALL "s + C::bot + " <ApexDC++"), std::string::npos);
  // The own information back, in the hub's bytes, completes the login.
  hub.feed({"$MyINFO $ALL "s + C::bot + " tag$ $$$0$|"});
  EXPECT_TRUE(hub.client->hasJoined());
  hub.channel->sent.clear();

  struct Row {
    std::string text;
    std::string wire;  // the text as the frame carries it
  };
  const Row rows[] = {
      {"Фильм $1 | й", C::film + " &#36;1 &#124; "s + C::shortI},
      {"日本 € ß", "?? \x88 ?"},
      {"&#36;й&amp;", "&amp;#36;"s + C::shortI + "&amp;amp;"},
      {"a\0b"s, "a?b"},
      {"bad \xC3(", "bad ?("},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.wire);
    hub.now += 60000;  // past the pace of both kinds
    hub.channel->sent.clear();
    ASSERT_TRUE(hub.client->sendChat(row.text));
    EXPECT_EQ(hub.channel->sent, "<"s + C::bot + "> " + row.wire + "|");
    hub.channel->sent.clear();
    ASSERT_TRUE(hub.client->sendPrivate("Вася", row.text));
    EXPECT_EQ(hub.channel->sent,
              "$To: "s + C::vasya + " From: " + C::bot + " $<" + C::bot + "> " + row.wire + "|");
  }
  EXPECT_EQ(hub.client->nick(), "бот");
}

// A nick read from the hub, answered as the event names it, goes back in
// the bytes it came in.
TEST(HubClientEncoding, PrivateAnswerGoesBackToTheNickInTheHubsBytes) {
  using namespace std::string_literals;
  using C = Cp1251;
  FakeHub hub(C::encoding(), "бот");
  hub.feed({"$Hello "s + C::bot + "|$MyINFO $ALL " + C::bot + " tag$ $$$0$|"});
  const std::string ask = "$To: "s + C::bot + " From: " + C::vasya + " $<" + C::vasya + "> x|";
  const std::vector<Ev> events = hub.feed({ask});
  ASSERT_EQ(events.size(), 1u);
  hub.channel->sent.clear();
  EXPECT_EQ(events[0].name, "Вася");
  ASSERT_TRUE(hub.client->sendPrivate(events[0].name, "y"));
  EXPECT_EQ(hub.channel->sent,
            "$To: "s + C::vasya + " From: " + C::bot + " $<" + C::bot + "> y|");
}

// With UTF-8 (the default) nothing is converted: bytes that are no UTF-8
// pass both ways as they are, for the console alone to show as U+FFFD.
TEST(HubClientEncoding, Utf8HubPassesInvalidBytesAsTheyCame) {
  using namespace std::string_literals;
  JoinedHub hub;
  EXPECT_EQ(hub.feed({"<\xC3(> \xC0\xAF x\0|"s}), (std::vector<Ev>{{Chat, "\xC3(", "\xC0\xAF x\0"s}}));
  hub.now += 60000;
  ASSERT_TRUE(hub.client->sendChat("\xC3( \xFF"));
  EXPECT_EQ(hub.channel->sent, "<bot> \xC3( \xFF|");
}

}  // namespace
}  // namespace corvane
