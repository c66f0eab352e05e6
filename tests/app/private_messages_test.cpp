#include "app/private_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "hub/chat_escape.h"
#include "hub/framing.h"
#include "hub/hub_limits.h"
#include "tests/support/fake_hub.h"
#include "tests/support/fake_webui_queue.h"
#include "tests/support/text_checks.h"
#include "util/text_encoding.h"

namespace corvane {
namespace {

using test::repeated;

const IsOperator nobodyIsOperator = [](std::string_view) { return false; };

// The route to `hub`'s client at its clock, as the loop gives it.
CurrentRoute routeTo(test::FakeHub& hub) {
  return [&hub] { return AnswerRoute{hub.client.get(), hub.now}; };
}
const PrivateMessageRules adding{true, false, false, {}, "uTorrent", {}};
const RefreshState noList;

TEST(AnswerTorrentRequest, LinkTestComesBeforeThePermission) {
  const struct {
    std::string text;
    bool allow;
    std::string answer;
    std::string added;  // the link handed on; empty: none
  } rows[] = {
      {"hello there", true, "Invalid torrent link!", ""},
      {"", true, "Invalid torrent link!", ""},
      {"hello there", false, "Invalid torrent link!", ""},
      {"http://x/a.torrent", false, "Adding torrents by private message has been disabled.", ""},
      {"get this http://x/a.Torrent", true, "Asked uTorrent to add 'http://x/a.Torrent'.",
       "http://x/a.Torrent"},
      {"two: http://x/1.torrent http://x/2.torrent", true,
       "Asked uTorrent to add 'http://x/1.torrent'.", "http://x/1.torrent"},
      {"http://x/a.torrents?id=1", true, "Asked uTorrent to add 'http://x/a.torrents?id=1'.",
       "http://x/a.torrents?id=1"},
      {"http://x/a.TORRENT", true, "Asked uTorrent to add 'http://x/a.TORRENT'.",
       "http://x/a.TORRENT"},
      {"http://x/\xc3\xa9.t\xc3\xb6rrent", true, "Invalid torrent link!", ""},
      {"please add magnet:?xt=urn:btih:abc thanks", true, "Invalid torrent link!", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    std::vector<std::string> asked;
    PrivateMessageRules rules;
    rules.allowAdding = row.allow;
    const std::string answer = answerTorrentRequest(
        row.text, "alice", rules, nobodyIsOperator,
        [&asked](const std::string& url) { asked.push_back(url); });
    EXPECT_EQ(answer, row.answer);
    EXPECT_EQ(asked, row.added.empty() ? std::vector<std::string>{}
                                       : std::vector<std::string>{row.added});
  }
}

// The answer names the torrent client that was asked.
TEST(AnswerTorrentRequest, NamesTheTorrentClientAsked) {
  for (const char* client : {"uTorrent", "qBittorrent", "Transmission"}) {
    SCOPED_TRACE(client);
    PrivateMessageRules rules;
    rules.allowAdding = true;
    rules.clientName = client;
    const std::string answer = answerTorrentRequest("http://x/a.torrent", "alice", rules,
                                                    nobodyIsOperator, [](const std::string&) {});
    EXPECT_EQ(answer, "Asked " + std::string(client) + " to add 'http://x/a.torrent'.");
    EXPECT_TRUE(isOwnAnswer(answer));
  }
}

// The answer leaves at once, whether the link was queued or refused because
// too many wait; a refused link is named on the console.
TEST(HandlePrivateMessage, AnswersAtOnceAndNamesALinkTheFullQueueRefused) {
  for (const bool queueFull : {false, true}) {
    SCOPED_TRACE(queueFull);
    test::FakeHub hub;
    test::FakeWebuiQueue webui;
    AnswerRepeats repeats;
    webui.acceptAdds = !queueFull;
    const HubEvent event{HubEventKind::PrivateChat, "alice", "http://x/a\x1b.torrent"};
    testing::internal::CaptureStdout();
    handlePrivateMessage(event, *hub.client, webui, adding, noList, repeats, hub.now, routeTo(hub));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(hub.channel->sent,
              "$To: alice From: bot $<bot> Asked uTorrent to add 'http://x/a\x1b.torrent'.|");
    EXPECT_EQ(webui.adds.size(), queueFull ? 0u : 1u);
    EXPECT_EQ(printed, queueFull ? "* Too many torrents wait to be added; dropped: http://x/a^[.torrent\n"
                                 : "");
  }
}

TEST(IsOwnAnswer, KnowsEveryAnswerTextAndNothingElse) {
  const struct {
    std::string text;
    bool own;
  } rows[] = {
      {"Invalid torrent link!", true},
      {"Adding torrents by private message has been disabled.", true},
      {"You may not add torrents here.", true},
      {"Asked uTorrent to add 'http://x/a.torrent'.", true},
      {"Asked uTorrent to add 'http://x/a...t.torrent'.", true},  // a shortened one
      {"Asked uTorrent to add ''.", true},
      {"Asked qBittorrent to add 'http://x/a.torrent'.", true},
      {"Asked Transmission to add 'magnet:?xt=urn:btih:abc'.", true},
      {"Asked Deluge to add 'http://x/a.torrent'.", false},
      {"Asked qbittorrent to add 'http://x/a.torrent'.", false},
      {"Asked Transmission to add '", false},
      {"Couldn't add 'http://x/a.torrent': the torrent client did not take it.", true},
      {"Couldn't add 'http://x/a...t.torrent': the torrent client did not take it.", true},
      {"Couldn't add 'http://x/a.torrent': the torrent client did not take it", false},
      {"Couldn't add 'http://x/a.torrent'.", false},
      {"couldn't add 'x': the torrent client did not take it.", false},
      {"Couldn't add ': the torrent client did not take it.", false},  // overlapping
      {"Invalid torrent link! ", false},
      {"invalid torrent link!", false},
      {"Asked uTorrent to add 'http://x/a.torrent'", false},
      {"Asked uTorrent to add '.", false},  // start and end may not overlap
      {"Please ask: Asked uTorrent to add 'x'.", false},
      {"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(isOwnAnswer(row.text), row.own);
  }
}

// The private messages to `nick` that `sent` holds, each as its text on the
// wire.
std::vector<std::string> privateTexts(const std::string& sent, const std::string& nick = "alice") {
  const std::string frame = "$To: " + nick + " From: bot $<bot> ";
  std::vector<std::string> texts;
  forEachTerminated(sent, "|", [&](std::string_view message) {
    if (message.substr(0, frame.size()) == frame) texts.emplace_back(message.substr(frame.size()));
  });
  return texts;
}


// Another bot answering us with our own words would be answered for ever.
TEST(HandlePrivateMessage, OurOwnAnswersAreNeitherAnsweredNorAdded) {
  test::FakeHub hub;
  test::FakeWebuiQueue webui;
  AnswerRepeats repeats;
  for (const char* text : {"Invalid torrent link!", "Asked uTorrent to add 'http://x/a.torrent'.",
                           "Adding torrents by private message has been disabled.",
                           "You may not add torrents here.",
                           "Couldn't add 'http://x/a.torrent': the torrent client did not take it."}) {
    handlePrivateMessage({HubEventKind::PrivateChat, "alice", text}, *hub.client, webui, adding,
                         noList, repeats, hub.now, routeTo(hub));
  }
  EXPECT_EQ(hub.channel->sent, "");
  EXPECT_TRUE(webui.adds.empty());
}

TEST(HandlePrivateMessage, AnswersQuotingALongLinkFitTheHubsLimitAndTheWholeLinkIsAdded) {
  const struct {
    const char* what;
    std::string link;
  } rows[] = {
      {"700 bytes", "http://tracker.example/get?id=" + repeated("0123456789", 66) + "01.torrent"},
      {"150 pairs of $ and |, each pair 11 bytes escaped",
       "http://x/" + repeated("$|", 150) + "end.torrent"},
      {"escapes typed in the link itself", "http://x/" + repeated("&amp;", 120) + "a.torrent"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    test::FakeHub hub;
    test::FakeWebuiQueue webui;
    AnswerRepeats repeats;
    handlePrivateMessage({HubEventKind::PrivateChat, "alice", row.link}, *hub.client, webui, adding,
                         noList, repeats, hub.now, routeTo(hub));
    EXPECT_EQ(webui.adds, std::vector<std::string>{row.link});
    const std::vector<std::string> texts = privateTexts(hub.channel->sent);
    ASSERT_EQ(texts.size(), 1u);
    const std::string& wire = texts[0];
    EXPECT_LE(wire.size(), maxPrivateTextBytes);
    EXPECT_GT(wire.size(), maxPrivateTextBytes - 12) << "shortened no more than it must";
    // No escape is cut: the text on the wire escapes exactly what it reads.
    const std::string answer = unescapeChat(wire);
    EXPECT_EQ(escapeChat(answer), wire);
    EXPECT_EQ(answer.rfind("Asked uTorrent to add '" + row.link.substr(0, 9), 0), 0u) << answer;
    EXPECT_NE(answer.find("..."), std::string::npos);
    const std::string end = row.link.substr(row.link.size() - 9) + "'.";
    EXPECT_EQ(answer.substr(answer.size() - end.size()), end);
  }
}

// On a hub that speaks CP1251 the answers are fitted to its limit counted
// in its own bytes: a Cyrillic link keeps twice the letters it would keep
// in UTF-8, and a status line names as many torrents as the hub's bytes
// allow, cut between entries.
TEST(HandlePrivateMessage, AnswersOnACodePageHubFitItsLimitInItsBytes) {
  const TextEncoding cp1251 = *TextEncoding::open(1251);
  PrivateMessageRules rules{true, false, true, {}, "uTorrent", cp1251};
  RefreshState cyrillic;
  cyrillic.listedAt = 1700000000;
  std::vector<std::string> names;  // the records view them
  for (int i = 0; i < 40; ++i) names.push_back("Фильм-" + std::to_string(10 + i));
  std::vector<TorrentInfo> torrents;
  for (const std::string& name : names) torrents.push_back({name, "", 500});
  cyrillic.previous = TorrentSnapshot(torrents, false);
  const struct {
    const char* what;
    std::string text;
    std::size_t longestCut;  // the answer is this close to the limit, at most
  } rows[] = {
      {"a 700-letter link", "http://трекер/" + repeated("ж", 686) + ".torrent", 1},
      {"a status line of 40 Cyrillic names", "!status", 20},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    test::FakeHub hub(cp1251, "bot");
    test::FakeWebuiQueue webui;
    AnswerRepeats repeats;
    handlePrivateMessage({HubEventKind::PrivateChat, "alice", row.text}, *hub.client, webui, rules,
                         cyrillic, repeats, hub.now, routeTo(hub));
    const std::vector<std::string> texts = privateTexts(hub.channel->sent);
    ASSERT_EQ(texts.size(), 1u);
    const std::string& wire = texts[0];
    EXPECT_LE(wire.size(), maxPrivateTextBytes);
    EXPECT_GE(wire.size() + row.longestCut, maxPrivateTextBytes) << "shortened no more than it must";
    const std::string answer = cp1251.toUtf8(unescapeChat(wire));
    EXPECT_GT(answer.size(), maxPrivateTextBytes) << "longer in UTF-8 than the limit";
    EXPECT_TRUE(isValidUtf8(answer));
    EXPECT_NE(answer.find("..."), std::string::npos);
  }
}

// A hub client as the loop holds one once it has logged in: greeted by the
// hub under its own nick and its own information sent back, its chat paced
// by `hub.now`.
void join(test::FakeHub& hub) {
  hub.channel->feed("$Hello bot|$MyINFO $ALL bot tag$ $$$0$|");
  hub.client->pump();
  hub.drain();
  hub.channel->sent.clear();
}

// Links whose adds end later, through the fake WebUI; the route hands out
// whichever client `current` points at when an add ends.
struct LaterAnswerRig {
  test::FakeHub hub;
  test::FakeWebuiQueue webui;
  AnswerRepeats repeats;
  HubClient* current = nullptr;

  LaterAnswerRig() {
    join(hub);
    current = hub.client.get();
  }
  CurrentRoute route() {
    return [this] { return AnswerRoute{current, hub.now}; };
  }
  // Alice sends `text`; what that printed.
  std::string send(const std::string& text, const std::string& nick = "alice") {
    testing::internal::CaptureStdout();
    handlePrivateMessage({HubEventKind::PrivateChat, nick, text}, *hub.client, webui, adding,
                         noList, repeats, hub.now, route());
    return testing::internal::GetCapturedStdout();
  }
  // The adds running end with `added`; what that printed.
  std::string endAdds(bool added) {
    testing::internal::CaptureStdout();
    webui.endAdds(added);
    return testing::internal::GetCapturedStdout();
  }
};

TEST(HandlePrivateMessage, ASenderHearsOfAFailedAddAndOfNothingMoreWhenItWorked) {
  for (const bool added : {true, false}) {
    SCOPED_TRACE(added ? "added" : "failed");
    LaterAnswerRig rig;
    EXPECT_EQ(rig.send("please add http://x/a.torrent thanks"), "");
    EXPECT_EQ(rig.webui.adds, std::vector<std::string>{"http://x/a.torrent"});
    EXPECT_EQ(privateTexts(rig.hub.channel->sent),
              std::vector<std::string>{"Asked uTorrent to add 'http://x/a.torrent'."})
        << "the answer does not wait for the add";
    EXPECT_EQ(rig.endAdds(added), "") << "the WebUI prints its own lines";
    std::vector<std::string> told = {"Asked uTorrent to add 'http://x/a.torrent'."};
    if (!added) told.push_back("Couldn't add 'http://x/a.torrent': the torrent client did not take it.");
    EXPECT_EQ(privateTexts(rig.hub.channel->sent), told);
  }
}

// By the time the WebUI tells, the connection the link came through may
// have been lost and another one made, or none be there yet.
TEST(HandlePrivateMessage, AFailedAddIsToldThroughTheHubClientOfThatMoment) {
  const std::string failed = "Couldn't add 'http://x/a.torrent': the torrent client did not take it.";
  const struct {
    const char* what;
    bool another;      // a new client in place of the first
    bool anotherJoins;
    bool none;         // no client at all
    bool toldByFirst;
    bool toldByAnother;
  } rows[] = {
      {"the same client", false, false, false, true, false},
      {"a new client, logged in", true, true, false, false, true},
      {"a new client, not logged in yet", true, false, false, false, false},
      {"no client", false, false, true, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    LaterAnswerRig rig;
    rig.send("http://x/a.torrent");
    rig.hub.channel->sent.clear();
    test::FakeHub another;
    if (row.anotherJoins) join(another);
    if (row.another) rig.current = another.client.get();
    if (row.none) rig.current = nullptr;
    EXPECT_EQ(rig.endAdds(false), "");
    EXPECT_EQ(privateTexts(rig.hub.channel->sent),
              row.toldByFirst ? std::vector<std::string>{failed} : std::vector<std::string>{});
    EXPECT_EQ(privateTexts(another.channel->sent),
              row.toldByAnother ? std::vector<std::string>{failed} : std::vector<std::string>{});
  }
}

TEST(HandlePrivateMessage, TheFailedAddMessageKeepsTheHubsLimitAndNamesTheLinkHarmlessly) {
  LaterAnswerRig rig;
  const std::string link = "http://x/" + repeated("$|", 150) + "end.torrent";
  rig.send(link);
  rig.hub.channel->sent.clear();
  rig.endAdds(false);
  const std::vector<std::string> texts = privateTexts(rig.hub.channel->sent);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_LE(texts[0].size(), maxPrivateTextBytes);
  const std::string answer = unescapeChat(texts[0]);
  EXPECT_EQ(answer, addFailedAnswer(link));
  EXPECT_EQ(answer.rfind("Couldn't add 'http://x/$|", 0), 0u) << answer;
  EXPECT_NE(answer.find("..."), std::string::npos);
  const std::string end = "end.torrent': the torrent client did not take it.";
  EXPECT_EQ(answer.substr(answer.size() - end.size()), end);
  EXPECT_TRUE(isOwnAnswer(answer));
}

// A failed add's message is an answer like any other: it waits for the
// hub's pace, is dropped while a hundred wait, and the same one goes to a
// nick three times in ten minutes at most.
TEST(HandlePrivateMessage, FailedAddMessagesArePacedAndBoundedLikeEveryAnswer) {
  const std::string failed = "Couldn't add 'http://x/a.torrent': the torrent client did not take it.";
  {
    SCOPED_TRACE("the same failure again and again");
    LaterAnswerRig rig;
    std::string printed;
    for (int i = 0; i < 5; ++i) {
      rig.hub.now += 60000;  // the hub's pace lets every answer out
      rig.hub.client->sendDue();
      rig.send("http://x/a.torrent");
      printed += rig.endAdds(false);
    }
    rig.hub.client->sendDue();
    std::vector<std::string> toAlice = privateTexts(rig.hub.channel->sent);
    const auto count = [&](const std::string& text) {
      return std::count(toAlice.begin(), toAlice.end(), text);
    };
    EXPECT_EQ(count(failed), 3);
    EXPECT_EQ(count("Asked uTorrent to add 'http://x/a.torrent'."), 3);
    EXPECT_EQ(rig.webui.adds.size(), 5u);
    EXPECT_EQ(printed, "* Not answering alice: same answer 3 times in 10 minutes.\n");
  }
  {
    SCOPED_TRACE("a hundred answers wait");
    LaterAnswerRig rig;  // the clock stands still: after 4 answers the rest wait
    rig.send("http://x/a.torrent", "late\x1b");
    for (std::size_t i = 0; rig.hub.client->waitingPrivateCount() < maxWaitingAnswers; ++i) {
      rig.send("hello", "u" + std::to_string(i));
    }
    EXPECT_EQ(rig.endAdds(false), "* Too many answers wait; not answering late^[.\n");
    EXPECT_EQ(rig.hub.client->waitingPrivateCount(), maxWaitingAnswers);
  }
}

TEST(HandlePrivateMessage, MessageArrivingWhileAHundredAnswersWaitIsNotAnswered) {
  test::FakeHub hub;  // the clock stands still: after 4 answers the rest wait
  test::FakeWebuiQueue webui;
  AnswerRepeats repeats;
  const std::size_t atOnce = privateMessagesPerWindow;
  const auto link = [](std::size_t i) { return "http://x/" + std::to_string(i) + ".torrent"; };
  testing::internal::CaptureStdout();
  for (std::size_t i = 0; i < atOnce + maxWaitingAnswers; ++i) {
    handlePrivateMessage({HubEventKind::PrivateChat, "u" + std::to_string(i), link(i)},
                         *hub.client, webui, adding, noList, repeats, hub.now, routeTo(hub));
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(hub.client->waitingPrivateCount(), maxWaitingAnswers);

  testing::internal::CaptureStdout();
  handlePrivateMessage({HubEventKind::PrivateChat, "late\x1b", "http://x/a.torrent"}, *hub.client,
                       webui, adding, noList, repeats, hub.now, routeTo(hub));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "* Too many answers wait; not answering late^[.\n");
  EXPECT_EQ(hub.client->waitingPrivateCount(), maxWaitingAnswers);
  EXPECT_EQ(webui.adds.size(), atOnce + maxWaitingAnswers) << "not answered, not added";

  // Once answers have left, messages are answered again.
  hub.now += privateWindowMs;
  hub.client->sendDue();
  handlePrivateMessage({HubEventKind::PrivateChat, "next", link(0)}, *hub.client, webui, adding,
                       noList, repeats, hub.now, routeTo(hub));
  EXPECT_EQ(hub.client->waitingPrivateCount(), maxWaitingAnswers - atOnce + 1);
}

// Who may add: the link test first, then whether adding is on, then the
// sender; "@ops" follows the hub's operator lists and quits.
TEST(HandlePrivateMessage, OnlyListedNicksAndOperatorsMayAdd) {
  const std::string link = "http://x/a.torrent";
  const std::string asked = "Asked uTorrent to add 'http://x/a.torrent'.";
  const std::string refused = "You may not add torrents here.";
  const struct {
    const char* what;
    std::vector<std::string> nicks;
    bool allowAdding;
    const char* operators;  // the hub's "$OpList" before the message; null: none sent
    const char* sender;
    std::string text;
    std::string answer;
  } rows[] = {
      {"no link", {"alice"}, true, nullptr, "mallory", "hello", "Invalid torrent link!"},
      {"adding off", {"alice"}, false, nullptr, "mallory", link,
       "Adding torrents by private message has been disabled."},
      {"listed nick, other letter case", {"alice", "bob"}, true, nullptr, "ALIce", link, asked},
      {"not listed", {"alice", "bob"}, true, nullptr, "mallory", link, refused},
      {"empty list: everyone", {}, true, nullptr, "mallory", link, asked},
      {"an operator", {"@ops"}, true, "$OpList Carol$$|", "carol", link, asked},
      {"not an operator", {"@ops"}, true, "$OpList Carol$$|", "mallory", link, refused},
      {"an operator named in an earlier list", {"@ops"}, true, "$OpList Carol$$|$OpList Dave$$|",
       "carol", link, asked},
      {"an operator who left", {"@ops"}, true, "$OpList Carol$$|$Quit Carol|", "carol", link,
       refused},
      {"an operator named \"@ops\" in the list is not a nick", {"@ops"}, true, nullptr, "@ops", link,
       refused},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    test::FakeHub hub;
    if (row.operators) {
      hub.channel->feed(row.operators);
      hub.client->pump();
    }
    hub.channel->sent.clear();
    test::FakeWebuiQueue webui;
    AnswerRepeats repeats;
    const PrivateMessageRules rules{row.allowAdding, false, false, row.nicks, "uTorrent", {}};
    handlePrivateMessage({HubEventKind::PrivateChat, row.sender, row.text}, *hub.client, webui, rules,
                         noList, repeats, hub.now, routeTo(hub));
    EXPECT_EQ(hub.channel->sent, "$To: " + std::string(row.sender) + " From: bot $<bot> " +
                                     escapeChat(row.answer) + "|");
    EXPECT_EQ(webui.adds.size(), row.answer == asked ? 1u : 0u);
  }
}

TEST(HandlePrivateMessage, MagnetLinksCountOnlyWhenAccepted) {
  const std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef";
  const struct {
    std::string text;
    bool accept;
    std::string added;  // the link handed on and named; empty: none
  } rows[] = {
      {magnet, true, magnet},
      {"please add " + magnet + " thanks", true, magnet},
      {"get MAGNET:?xt=urn:btih:abc", true, "MAGNET:?xt=urn:btih:abc"},
      {magnet, false, ""},
      {"please add " + magnet + " thanks", false, ""},
      {"magnet:xt=urn:btih:abc", true, ""},
      {"http://x/a.torrent", false, "http://x/a.torrent"},
      {"http://x/a.torrent", true, "http://x/a.torrent"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text + (row.accept ? " accepted" : " not accepted"));
    test::FakeHub hub;
    test::FakeWebuiQueue webui;
    AnswerRepeats repeats;
    const PrivateMessageRules rules{true, row.accept, false, {}, "uTorrent", {}};
    handlePrivateMessage({HubEventKind::PrivateChat, "alice", row.text}, *hub.client, webui, rules,
                         noList, repeats, hub.now, routeTo(hub));
    EXPECT_EQ(webui.adds,
              row.added.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.added});
    const std::vector<std::string> texts = privateTexts(hub.channel->sent);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(unescapeChat(texts[0]), row.added.empty()
                                          ? "Invalid torrent link!"
                                          : "Asked uTorrent to add '" + row.added + "'.");
  }
}

// "!status" is answered from the last good list, needs no permission and
// never reaches the WebUI; with the setting off it is just no link.
TEST(HandlePrivateMessage, StatusRequestsAreAnsweredFromTheLastGoodList) {
  RefreshState read;
  read.listedAt = 1700000000;
  read.previous = TorrentSnapshot({{"a.iso", "", 455}, {"b.iso", "", 1000}, {"c|d", "", 999.9}}, false);
  RefreshState allDone;
  allDone.listedAt = 1700000000;
  allDone.previous = TorrentSnapshot({{"a.iso", "", 1000}}, false);
  const struct {
    const char* what;
    bool allowStatus;
    std::string text;
    const RefreshState* state;
    std::string answer;
  } rows[] = {
      {"before the first list", true, "!status", &noList, "The torrent list has not been read yet."},
      {"some downloading", true, "  !STATUS ", &read,
       "2 of 3 torrents downloading: a.iso (45.5%), c|d (99.9%)"},
      {"none downloading", true, "!status", &allDone, "All 1 torrents have finished downloading."},
      {"setting off", false, "!status", &read, "Invalid torrent link!"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    test::FakeHub hub;
    test::FakeWebuiQueue webui;
    AnswerRepeats repeats;
    // Adding is off and nobody may add: a status request needs neither.
    const PrivateMessageRules rules{false, false, row.allowStatus, {"nobody"}, "uTorrent", {}};
    handlePrivateMessage({HubEventKind::PrivateChat, "alice", row.text}, *hub.client, webui, rules,
                         *row.state, repeats, hub.now, routeTo(hub));
    const std::vector<std::string> texts = privateTexts(hub.channel->sent);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(unescapeChat(texts[0]), row.answer);
    EXPECT_TRUE(webui.adds.empty());
    EXPECT_EQ(webui.refreshesQueued, 0u);
  }
}

// Another bot answering each of our answers with its own fixed text would
// be answered for ever; a person repeating the same request is told thrice.
TEST(HandlePrivateMessage, TheSameAnswerGoesToANickAtMostThreeTimesInTenMinutes) {
  const std::string link = "http://x/a.torrent";
  const PrivateMessageRules statusOn{true, false, true, {}, "uTorrent", {}};
  const struct {
    const char* what;
    std::string text;
    std::string answer;
  } rows[] = {
      {"no link", "Hello! I am a bot. Type help.", "Invalid torrent link!"},
      {"a link", link, "Asked uTorrent to add 'http://x/a.torrent'."},
      {"a status request", "!status", "The torrent list has not been read yet."},
  };
  const std::string held = "* Not answering Echo: same answer 3 times in 10 minutes.\n";
  const std::uint32_t window = AnswerRepeats::sameAnswerWindowMs;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    test::FakeHub hub;
    test::FakeWebuiQueue webui;
    AnswerRepeats repeats;
    const std::uint32_t start = hub.now;
    std::size_t messages = 0;
    // The message from `nick` at `at` after the start, and what it printed.
    const auto message = [&](const std::string& nick, std::uint32_t at) {
      hub.now = start + at;
      hub.client->pump();
      ++messages;
      testing::internal::CaptureStdout();
      handlePrivateMessage({HubEventKind::PrivateChat, nick, row.text}, *hub.client, webui,
                           statusOn, noList, repeats, hub.now, routeTo(hub));
      return testing::internal::GetCapturedStdout();
    };
    // Nicks are told apart as the hub does, ignoring ASCII letter case.
    const auto answersToEcho = [&] {
      std::size_t count = 0;
      for (const char* nick : {"Echo", "ECHO", "echo"}) {
        for (const std::string& text : privateTexts(hub.channel->sent, nick)) {
          EXPECT_EQ(unescapeChat(text), row.answer);
          ++count;
        }
      }
      return count;
    };
    EXPECT_EQ(message("Echo", 0), "");
    EXPECT_EQ(message("ECHO", 1000), "");
    EXPECT_EQ(message("Echo", 2000), "");
    EXPECT_EQ(answersToEcho(), 3u);
    // The fourth is held back with one line, later ones quietly.
    EXPECT_EQ(message("Echo", 3000), held);
    EXPECT_EQ(message("echo", 60000), "");
    EXPECT_EQ(answersToEcho(), 3u);
    // Another nick is answered all the while.
    EXPECT_EQ(message("alice", 60000), "");
    EXPECT_EQ(privateTexts(hub.channel->sent), std::vector<std::string>{escapeChat(row.answer)});
    // The window slides: an answer counts until ten minutes have passed
    // since it was sent, not a millisecond longer.
    EXPECT_EQ(message("Echo", window - 1), "");
    EXPECT_EQ(answersToEcho(), 3u);
    EXPECT_EQ(message("Echo", window), "");
    EXPECT_EQ(answersToEcho(), 4u) << "answered again once the first answer left the window";
    // Three answers are in the window again: a new run, reported again.
    EXPECT_EQ(message("Echo", window), held);
    EXPECT_EQ(message("Echo", window + 999), "");
    EXPECT_EQ(answersToEcho(), 4u);
    EXPECT_EQ(message("Echo", window + 1000), "");
    EXPECT_EQ(answersToEcho(), 5u);
    if (row.text == link) {
      EXPECT_EQ(webui.adds.size(), messages) << "queued even when the answer is held back";
    } else {
      EXPECT_TRUE(webui.adds.empty());
    }
  }
}

TEST(HandlePrivateMessage, TheLineNamingANickHeldBackShowsItHarmlessly) {
  test::FakeHub hub;
  test::FakeWebuiQueue webui;
  AnswerRepeats repeats;
  std::string printed;
  for (int i = 0; i < 4; ++i) {
    testing::internal::CaptureStdout();
    handlePrivateMessage({HubEventKind::PrivateChat, "Echo\x1b[2J", "hi"}, *hub.client, webui,
                         adding, noList, repeats, hub.now, routeTo(hub));
    printed += testing::internal::GetCapturedStdout();
  }
  EXPECT_EQ(printed, "* Not answering Echo^[[2J: same answer 3 times in 10 minutes.\n");
}

// A message the hub client read without a sender has no one to answer:
// an answer would go to an empty nick.
TEST(HandlePrivateMessage, AMessageWithoutASenderIsNeitherAnsweredNorAdded) {
  const PrivateMessageRules everything{true, true, true, {}, "uTorrent", {}};
  for (const char* text : {"http://x/a.torrent", "magnet:?xt=urn:btih:abc", "!status", "hello"}) {
    SCOPED_TRACE(text);
    test::FakeHub hub;
    test::FakeWebuiQueue webui;
    AnswerRepeats repeats;
    testing::internal::CaptureStdout();
    handlePrivateMessage({HubEventKind::PrivateChat, "", text}, *hub.client, webui, everything,
                         noList, repeats, hub.now, routeTo(hub));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(hub.channel->sent, "");
    EXPECT_TRUE(webui.adds.empty());
  }
}

}  // namespace
}  // namespace corvane
