#include "hub/hub_client.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "hub/framing.h"
#include "tests/support/fake_channel.h"
#include "tests/support/fake_hub.h"
#include "tests/support/loopback_peer.h"

namespace corvane {
namespace {

using test::FakeChannel;

using Ev = test::Event;
using test::FakeHub;

constexpr auto Chat = HubEventKind::PublicChat;
constexpr auto Text = HubEventKind::HubText;
constexpr auto Log = HubEventKind::Log;

TEST(HubClientPump, TurnsMessagesIntoEvents) {
  struct Row {
    const char* chunk;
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
  const HubEvent first = hub.client->nextEvent();
  EXPECT_EQ(first.kind, Log);
  EXPECT_EQ(first.name, "RECV");
  EXPECT_EQ(first.text, "<a> hi|");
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
  EXPECT_EQ(hub.client->nextEvent().name, "RECV");
  EXPECT_EQ(hub.client->nextEvent().text, "last words");
  EXPECT_EQ(hub.client->nextEvent().kind, HubEventKind::None);
}

TEST(HubClient, NextEventOnEmptyQueueIsNone) {
  FakeHub hub;
  const HubEvent e = hub.client->nextEvent();
  EXPECT_EQ(e.kind, HubEventKind::None);
  EXPECT_EQ(e.name, "");
  EXPECT_EQ(e.text, "");
}

TEST(HubClient, FailedConnectionIsDisconnectedAndReportsOnlyConn) {
  HubClient client("no-such-host.invalid", 411, "bot");
  EXPECT_FALSE(client.isConnected());
  const HubEvent conn = client.nextEvent();
  EXPECT_EQ(conn.kind, Log);
  EXPECT_EQ(conn.name, "CONN");
  EXPECT_EQ(conn.text, "no-such-host.invalid");
  EXPECT_EQ(client.nextEvent().kind, HubEventKind::None);
  client.sendChat("nobody hears this");
  EXPECT_EQ(client.nextEvent().kind, HubEventKind::None);
}

TEST(HubClient, SendsChatAndPrivateFormsAndTracesThem) {
  FakeHub hub;
  hub.client->sendChat("hello");
  hub.client->sendPrivate("alice", "hi there");
  EXPECT_EQ(hub.channel->sent, "<bot> hello|$To: alice From: bot $<bot> hi there|");
  const HubEvent trace = hub.client->nextEvent();
  EXPECT_EQ(trace.name, "SEND");
  EXPECT_EQ(trace.text, "<bot> hello|");
}

TEST(HubClient, EscapesOutsideTextButNotTheNickOrTheFrame) {
  struct Row {
    const char* text;
    const char* chat;
    const char* privateMessage;
  };
  const Row rows[] = {
      {"a|b", "<bot> a&#124;b|", "$To: al|ce From: bot $<bot> a&#124;b|"},
      {"$Quit x", "<bot> &#36;Quit x|", "$To: al|ce From: bot $<bot> &#36;Quit x|"},
      {"&#36; & &amp;", "<bot> &amp;#36; & &amp;amp;|",
       "$To: al|ce From: bot $<bot> &amp;#36; & &amp;amp;|"},
      {"50% off", "<bot> 50% off|", "$To: al|ce From: bot $<bot> 50% off|"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    FakeHub hub;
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

TEST(HubClientChat, LeavesFourPerWindowInOrderAtTheNextPumpWhenDue) {
  FakeHub hub;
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
    hub.client->pump();
    EXPECT_EQ(chatSent(hub.channel->sent).size(), row.sent);
    EXPECT_EQ(hub.client->msUntilChatDue(), row.due);
  }
  EXPECT_EQ(chatSent(hub.channel->sent), wire);
}

TEST(HubClientChat, PrivateMessagesAndProtocolTextsDoNotWaitBehindChat) {
  FakeHub hub;
  for (int i = 0; i < 6; ++i) hub.client->sendChat("announcement");
  hub.client->sendPrivate("alice", "answer");
  hub.client->sendRaw("$MyPass x|");
  const std::string sent = hub.channel->sent;
  EXPECT_EQ(chatSent(sent).size(), 4u);
  const std::string atOnce = "$To: alice From: bot $<bot> answer|$MyPass x|";
  ASSERT_GE(sent.size(), atOnce.size());
  EXPECT_EQ(sent.substr(sent.size() - atOnce.size()), atOnce);
  hub.now += window;
  hub.client->pump();
  EXPECT_EQ(chatSent(hub.channel->sent).size(), 6u);
}

TEST(HubClientChat, TextsNotSentBeforeTheCloseAreTakenBackAsGiven) {
  FakeHub hub;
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
  hub.client->sendChat("7");  // dropped: the connection is closed
  EXPECT_TRUE(hub.client->takeUnsentChat().empty());
}

TEST(HubClient, TalksToLoopbackHub) {
  test::LoopbackPeer peer;
  HubClient client("127.0.0.1", peer.port(), "bot");
  ASSERT_TRUE(client.isConnected());
  ASSERT_TRUE(peer.accept());
  ASSERT_TRUE(peer.send("<hub> welcome|"));
  HubEvent e;
  for (int i = 0; i < 100 && e.kind != Chat; ++i) {
    client.waitForTraffic(1000);
    e = client.nextEvent();
  }
  EXPECT_EQ(e.text, "welcome");
  client.sendChat("thanks");
  EXPECT_TRUE(peer.receiveUntil("<bot> thanks|"));
  peer.closeClient();
  for (int i = 0; i < 100 && client.isConnected(); ++i) {
    client.waitForTraffic(1000);
    client.pump();
  }
  EXPECT_FALSE(client.isConnected());
}

}  // namespace
}  // namespace corvane
