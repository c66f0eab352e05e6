// The main loop answering private messages against the loopback test hub,
// whose rules are those of a real hub with its stock settings: the hub's
// notices and our own answer texts are shown and never answered, answers
// are paced in order so the hub refuses none, waiting answers go with a
// lost connection, and a busy session draws not one flood warning.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "hub/chat_escape.h"
#include "hub/hub_limits.h"
#include "tests/support/login_rig.h"
#include "tests/support/loopback_webui.h"
#include "tests/support/test_hub.h"
#include "tests/support/text_checks.h"

namespace corvane {
namespace {

using test::LoginRig;
using test::LoopbackWebui;
using test::repeated;
using test::WebuiAnswer;

std::string asked(const std::string& link) { return "Asked uTorrent to add '" + link + "'."; }

// A rig whose loop answers with the program's own handling, adding allowed,
// logged into the test hub.
struct AnsweringRig : LoginRig {
  AnsweringRig() {
    realAnswers = true;
    settings.allowAddTorrentByPm = true;
  }
  bool ready() {
    start();
    return logIn() && runUntil([this] { return hub.loggedIn(); });
  }
  std::vector<std::string> recipients() const {
    std::vector<std::string> nicks;
    for (const test::TestHubPrivate& pm : hub.privateMessages()) nicks.push_back(pm.recipient);
    return nicks;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> all;
    for (const test::TestHubPrivate& pm : hub.privateMessages()) all.push_back(pm.text);
    return all;
  }
};

TEST(MainLoopAnswers, TheHubsNoticesAndOurOwnAnswerTextsAreShownButNeverAnswered) {
  AnsweringRig rig;
  ASSERT_TRUE(rig.ready()) << rig.output;
  const auto inAlicesConversation = [](const std::string& speaker, const std::string& text) {
    return "$To: _Corvane From: alice $<" + speaker + "> " + text + "|";
  };
  const struct {
    std::string wire;
    std::string shown;
  } rows[] = {
      {inAlicesConversation("HubSecurity", "The message was too long!"),
       "<HubSecurity (private)> The message was too long!\n"},
      {inAlicesConversation("HubSecurity", "Please wait 3 seconds before next private message."),
       "<HubSecurity (private)> Please wait 3 seconds before next private message.\n"},
      {inAlicesConversation("HubSecurity", "Please don't flood with same PM!"),
       "<HubSecurity (private)> Please don't flood with same PM!\n"},
      {inAlicesConversation("Hub\x1b", "odd &#36;\x07"), "<Hub^[ (private)> odd $^G\n"},
      {inAlicesConversation("alice", "Invalid torrent link!"), "<alice (private)> Invalid torrent link!\n"},
      {inAlicesConversation("alice", "Adding torrents by private message has been disabled."),
       "<alice (private)> Adding torrents by private message has been disabled.\n"},
      {inAlicesConversation("alice", asked("http://x/a.torrent")),
       "<alice (private)> Asked uTorrent to add 'http://x/a.torrent'.\n"},
      {inAlicesConversation("alice", asked("http://x/ab...yz.torrent")),
       "<alice (private)> Asked uTorrent to add 'http://x/ab...yz.torrent'.\n"},
      {inAlicesConversation("alice", "Couldn't add 'http://x/a.torrent': the torrent client did not take it."),
       "<alice (private)> Couldn't add 'http://x/a.torrent': the torrent client did not take it.\n"},
  };
  std::string all;
  for (const auto& row : rows) all += row.wire;
  ASSERT_TRUE(rig.hub.send(all));
  // bob's message comes last: once his answer is there, every row was handled.
  ASSERT_TRUE(rig.hub.sendPrivateFrom("bob", "hello"));
  ASSERT_TRUE(rig.runUntil([&] { return !rig.hub.privateMessages().empty(); }));
  rig.turn();
  EXPECT_EQ(rig.recipients(), std::vector<std::string>{"bob"});
  EXPECT_EQ(rig.texts(), std::vector<std::string>{"Invalid torrent link!"});
  std::string lines;
  for (const auto& row : rows) lines += row.shown;
  EXPECT_NE(rig.output.find(lines), std::string::npos) << rig.output;
  EXPECT_TRUE(rig.webui->adds.empty());
  EXPECT_EQ(rig.hub.warnings(), 0u);
}

TEST(MainLoopAnswers, EightUsersAtOnceGetFourAnswersAtOnceAndTheRestPacedInOrder) {
  AnsweringRig rig;
  ASSERT_TRUE(rig.ready()) << rig.output;
  std::string burst;
  std::vector<std::string> users, links, answers;
  for (int i = 0; i < 8; ++i) {
    users.push_back("user" + std::to_string(i));
    links.push_back("http://x/" + std::to_string(i) + ".torrent");
    answers.push_back(asked(links.back()));
    burst += "$To: _Corvane From: " + users.back() + " $<" + users.back() + "> " + links.back() + "|";
  }
  ASSERT_TRUE(rig.hub.send(burst));
  ASSERT_TRUE(rig.runUntil([&] { return rig.hub.privateMessages().size() == 8; })) << rig.output;
  EXPECT_EQ(rig.recipients(), users);
  EXPECT_EQ(rig.texts(), answers);
  EXPECT_EQ(rig.webui->adds, links);
  // The loop's wait ends when the next answer is due, not on its next
  // second: the paced four leave exactly one window after the first four.
  const std::uint32_t t0 = rig.hub.privateTicks()[0];
  const std::uint32_t w = privateWindowMs;
  EXPECT_EQ(rig.hub.privateTicks(),
            (std::vector<std::uint32_t>{t0, t0, t0, t0, t0 + w, t0 + w, t0 + w, t0 + w}));
  EXPECT_EQ(rig.hub.warnings(), 0u);
}

TEST(MainLoopAnswers, SixIdenticalAnswersAreNeverFiveInARowWithinAMinute) {
  AnsweringRig rig;
  ASSERT_TRUE(rig.ready()) << rig.output;
  std::string burst;
  for (int i = 0; i < 6; ++i) {
    const std::string user = "user" + std::to_string(i);
    burst += "$To: _Corvane From: " + user + " $<" + user + "> hello|";
  }
  ASSERT_TRUE(rig.hub.send(burst));
  ASSERT_TRUE(rig.runUntil([&] { return rig.hub.privateMessages().size() == 6; })) << rig.output;
  EXPECT_EQ(rig.texts(), std::vector<std::string>(6, "Invalid torrent link!"));
  const std::uint32_t t0 = rig.hub.privateTicks()[0];
  const std::uint32_t later = t0 + samePrivateWindowMs;
  EXPECT_EQ(rig.hub.privateTicks(),
            (std::vector<std::uint32_t>{t0, t0, t0, t0, later, later}));
  EXPECT_EQ(rig.hub.warnings(), 0u);
  EXPECT_TRUE(rig.hub.privateNotices().empty());
}

// Another bot that answers every message with its own fixed text: the
// program's handling remembers what it answered from one message to the
// next. (It counts time by the system tick, not the rig's clock: the window
// itself is tested with the handling alone.)
TEST(MainLoopAnswers, ABotAnsweringEveryAnswerIsAnsweredThreeTimes) {
  AnsweringRig rig;
  ASSERT_TRUE(rig.ready()) << rig.output;
  const std::string shown = "<Echo (private)> Hello! I am a bot.\n";
  const auto count = [&rig](const std::string& text) {
    std::size_t found = 0;
    for (std::size_t at = rig.output.find(text); at != std::string::npos;
         at = rig.output.find(text, at + 1)) {
      ++found;
    }
    return found;
  };
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(rig.hub.sendPrivateFrom("Echo", "Hello! I am a bot."));
  ASSERT_TRUE(rig.runUntil([&] { return count(shown) == 6 && rig.texts().size() == 3; }))
      << rig.output;
  EXPECT_EQ(rig.texts(), std::vector<std::string>(3, "Invalid torrent link!"));
  EXPECT_EQ(count("* Not answering Echo: same answer 3 times in 10 minutes.\n"), 1u);
  EXPECT_EQ(rig.recipients(), std::vector<std::string>(3, "Echo"));
  EXPECT_EQ(rig.hub.warnings(), 0u);
}

TEST(MainLoopAnswers, AnswersStillWaitingAreDroppedWithALostConnection) {
  AnsweringRig rig;
  ASSERT_TRUE(rig.ready()) << rig.output;
  std::string burst;
  for (int i = 0; i < 8; ++i) {
    const std::string user = "user" + std::to_string(i);
    burst += "$To: _Corvane From: " + user + " $<" + user + "> http://x/" + std::to_string(i) +
             ".torrent|";
  }
  ASSERT_TRUE(rig.hub.send(burst));
  ASSERT_TRUE(rig.runUntil([&] { return rig.hub.privateMessages().size() == 4; }));
  rig.hub.dropClient();
  ASSERT_TRUE(rig.runUntilPrinted("* Retrying connection...\n")) << rig.output;
  const std::size_t retry = rig.output.find("* Retrying connection...\n");
  ASSERT_TRUE(rig.logIn(retry)) << rig.output;
  ASSERT_TRUE(rig.runUntil([&] { return rig.hub.loggedIn(); }));
  ASSERT_TRUE(rig.runUntilTick(rig.now + 2 * privateWindowMs));
  EXPECT_TRUE(rig.hub.privateMessages().empty());
  EXPECT_EQ(rig.webui->adds.size(), 8u) << "the adds were queued when the links came";
}

// A busy evening: 30 links from 10 users in 2 minutes, some long enough
// to be shortened, and a refresh announcing torrents with long names.
TEST(MainLoopAnswers, ThirtyLinksFromTenUsersInTwoMinutesDrawNoFloodWarning) {
  AnsweringRig rig;
  rig.settings.refreshMinutes = 1;
  const std::string longAscii = "Some.Films." + repeated("0123456789", 38) + ".2024.mkv";
  const std::string longUtf8 = repeated("\xe6\x97\xa5\xd0\xb6", 80);
  const std::vector<std::string> names = {longAscii, longUtf8, "a", "b", "c", "d"};
  for (const std::string& name : names) rig.torrents[name] = 500;
  ASSERT_TRUE(rig.ready()) << rig.output;

  std::vector<std::string> links;  // as the users typed them
  const std::uint32_t start = rig.now;
  for (int i = 0; i < 30; ++i) {
    std::string link = "http://tracker.example/" + std::to_string(i) + ".torrent";
    if (i % 10 == 3) link = "http://tracker.example/get?id=" + repeated("0123456789", 66) + ".torrent";
    if (i % 10 == 7) link = "http://x/" + repeated("$|", 150) + ".torrent";
    links.push_back(link);
    const std::string user = "user" + std::to_string(i % 10);
    ASSERT_TRUE(rig.runUntilTick(start + static_cast<std::uint32_t>(i) * 4000u));
    ASSERT_TRUE(rig.hub.sendPrivateFrom(user, escapeChat(link)));
    if (i == 10) {
      for (const std::string& name : names) rig.torrents[name] = 1000;  // the next refresh finds them
    }
  }
  ASSERT_TRUE(rig.runUntil([&] {
    return rig.hub.privateMessages().size() == links.size() && rig.hub.mainChat().size() == names.size();
  }))
      << rig.output;
  ASSERT_LE(elapsedMs(start, rig.hub.privateTicks().back()), 2u * 60000u);
  EXPECT_EQ(rig.hub.warnings(), 0u);
  EXPECT_TRUE(rig.hub.privateNotices().empty());
  EXPECT_FALSE(rig.hub.dropped());
  EXPECT_EQ(rig.webui->adds, links) << "every link whole, in order";
  for (const std::string& text : rig.texts()) EXPECT_LE(text.size(), maxPrivateTextBytes);
  for (const std::string& text : rig.hub.mainChat()) EXPECT_LE(text.size(), maxChatTextBytes);
  for (const std::string& name : {longAscii, longUtf8}) {
    EXPECT_NE(rig.output.find("\"[Films] " + name + "\" has finished downloading.\n"),
              std::string::npos)
        << "whole on the console";
  }
}

// An add may end after the connection its link came through was lost: the
// sender is told through the client that logged in again, and nobody while
// the loop has none (a hub drops a client that speaks before its login).
TEST(MainLoopAnswers, AFailedAddIsToldThroughTheHubClientOfThatMoment) {
  const std::string told = "Couldn't add 'http://x/a.torrent': the torrent client did not take it.";
  for (const bool endsWhileAway : {false, true}) {
    SCOPED_TRACE(endsWhileAway ? "ends while no client is there" : "ends once logged in again");
    AnsweringRig rig;
    ASSERT_TRUE(rig.ready()) << rig.output;
    ASSERT_TRUE(rig.hub.sendPrivateFrom("alice", "http://x/a.torrent"));
    ASSERT_TRUE(rig.runUntil([&] { return rig.texts().size() == 1; })) << rig.output;
    rig.hub.dropClient();
    ASSERT_TRUE(rig.runUntil([&] { return rig.loop->hub() == nullptr; })) << rig.output;
    if (endsWhileAway) {
      rig.webui->endAddsWith = false;
      rig.turn();
      EXPECT_EQ(rig.webui->addsRunning(), 0u);
    }
    ASSERT_TRUE(rig.runUntilPrinted("* Retrying connection...\n")) << rig.output;
    ASSERT_TRUE(rig.logIn(rig.output.find("* Retrying connection...\n"))) << rig.output;
    ASSERT_TRUE(rig.runUntil([&] { return rig.hub.loggedIn(); }));
    rig.webui->endAddsWith = false;
    if (endsWhileAway) {
      ASSERT_TRUE(rig.runUntilTick(rig.now + 2 * privateWindowMs));
      EXPECT_TRUE(rig.texts().empty());
    } else {
      ASSERT_TRUE(rig.runUntil([&] { return !rig.texts().empty(); })) << rig.output;
      EXPECT_EQ(rig.texts(), std::vector<std::string>{told});
      EXPECT_EQ(rig.recipients(), std::vector<std::string>{"alice"});
    }
    EXPECT_FALSE(rig.hub.dropped());
  }
}

// The program's own WebUI client and answers against a loopback WebUI that
// serves the start-up refresh, then `addSteps` for the add; the clock
// stands still unless the test lets it run.
struct WebuiAnsweringRig : AnsweringRig {
  LoopbackWebui webui;

  explicit WebuiAnsweringRig(std::vector<WebuiAnswer> addSteps) {
    std::vector<WebuiAnswer> script{WebuiAnswer::closeAfter(test::tokenPage("tok", "g")),
                                    WebuiAnswer::closeAfter(test::listReply({}))};
    for (WebuiAnswer& step : addSteps) script.push_back(std::move(step));
    webui.serve(std::move(script));
    realWebui = WebuiEndpoint{"127.0.0.1", webui.port(), "", ""};
    clockStopped = true;
  }
  ~WebuiAnsweringRig() {
    loop.reset();  // closes any exchange, which ends a stalled answer
    webui.finish();
  }
  // The add-url requests the WebUI received, each as its "s=" value.
  std::vector<std::string> addedUrls() const {
    std::vector<std::string> urls;
    for (const std::string& request : webui.requests()) {
      const std::size_t at = request.find("&action=add-url&s=");
      if (at == std::string::npos) continue;
      const std::size_t from = at + 18;
      urls.push_back(request.substr(from, request.find(' ', from) - from));
    }
    return urls;
  }
};

WebuiAnswer tokenAnswer() { return WebuiAnswer::closeAfter(test::tokenPage("tok", "g")); }

// Words around the link never reach the torrent client, which would refuse
// the whole text; the answer names what was sent, and a link that was
// taken draws no further message. (A second add, refused, runs after the
// first: once it is told, the first has ended.)
TEST(MainLoopAnswers, OnlyTheLinkOfAMessageIsAddedAndNamed) {
  const std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
  const std::string later = "http://t.example/later.torrent";
  WebuiAnsweringRig rig({tokenAnswer(),
                         WebuiAnswer::closeAfter(test::httpReply("200 OK", {}, "{\"build\":25406}")),
                         WebuiAnswer::closeAfter(test::httpReply("403 Forbidden", {}, ""))});
  rig.settings.acceptMagnetLinks = true;
  ASSERT_TRUE(rig.ready()) << rig.output;
  ASSERT_TRUE(rig.runUntil([&] { return rig.refreshesEnded == 1; })) << rig.output;
  ASSERT_TRUE(rig.hub.sendPrivateFrom("alice", "please add " + magnet + " thanks"));
  ASSERT_TRUE(rig.hub.sendPrivateFrom("alice", later));
  ASSERT_TRUE(rig.runUntilPrinted("* Couldn't add " + later + ".\n")) << rig.output;
  ASSERT_TRUE(rig.runUntil([&] { return rig.texts().size() == 3; })) << rig.output;
  EXPECT_EQ(rig.texts(),
            (std::vector<std::string>{"Asked uTorrent to add '" + magnet + "'.",
                                      "Asked uTorrent to add '" + later + "'.",
                                      "Couldn't add '" + later + "': the torrent client did not take it."}));
  EXPECT_EQ(rig.addedUrls(),
            std::vector<std::string>{"magnet%3A%3Fxt%3Durn%3Abtih%3A0123456789abcdef0123456789abcdef01234567"});
  EXPECT_EQ(rig.output.find("* Couldn't add " + magnet), std::string::npos) << rig.output;
}

// However the add fails, the console says so after the lines that say why,
// and the sender hears it from the hub client of the moment.
TEST(MainLoopAnswers, AFailedAddIsToldOnTheConsoleAndToItsSender) {
  const std::string link = "http://t.example/x.torrent";
  const std::string consoleLine = "* Couldn't add " + link + ".\n";
  const std::string told = "Couldn't add '" + link + "': the torrent client did not take it.";
  struct Row {
    const char* what;
    std::vector<WebuiAnswer> addSteps;
    bool timesOut;  // the clock runs once the WebUI has stalled
    std::string lines;  // printed before `consoleLine`
  };
  const Row rows[] = {
      {"no token", {WebuiAnswer::closeAfter(test::httpReply("401 Unauthorized", {}, ""))}, false,
       "* The WebUI refused the login (HTTP 401): check User and Pass.\n"
       "* Couldn't get an authentication token from the WebUI!\n"},
      {"no response", {tokenAnswer(), WebuiAnswer::closeAfter("")}, false,
       "* No response from the server!\n"},
      {"time-out", {tokenAnswer(), WebuiAnswer::stallAfter("")}, true,
       "* Timeout.\n* No response from the server!\n"},
      {"HTTP 500",
       {tokenAnswer(), WebuiAnswer::closeAfter(test::httpReply("500 Internal Server Error", {}, ""))},
       false, ""},
      {"refused by the torrent client",
       {tokenAnswer(), WebuiAnswer::closeAfter(test::httpReply(
                           "200 OK", {}, "{\"build\":25406,\"error\":\"Can't add torrent\"}"))},
       false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WebuiAnsweringRig rig(row.addSteps);
    ASSERT_TRUE(rig.ready()) << rig.output;
    ASSERT_TRUE(rig.runUntil([&] { return rig.refreshesEnded == 1; })) << rig.output;
    const std::size_t before = rig.output.size();
    ASSERT_TRUE(rig.hub.sendPrivateFrom("alice", "grab " + link));
    if (row.timesOut) {
      ASSERT_TRUE(rig.runUntil([&] { return rig.webui.answersSent() == 4; })) << rig.output;
      rig.clockStopped = false;
    }
    ASSERT_TRUE(rig.runUntil([&] { return rig.texts().size() == 2; })) << rig.output;
    EXPECT_EQ(rig.texts(), (std::vector<std::string>{"Asked uTorrent to add '" + link + "'.", told}));
    EXPECT_EQ(rig.recipients(), (std::vector<std::string>{"alice", "alice"}));
    EXPECT_NE(rig.output.find(row.lines + consoleLine, before), std::string::npos) << rig.output;
    EXPECT_EQ(rig.addedUrls().size(), row.addSteps.size() == 2 ? 1u : 0u);
    EXPECT_EQ(rig.hub.warnings(), 0u);
  }
}

}  // namespace
}  // namespace corvane
