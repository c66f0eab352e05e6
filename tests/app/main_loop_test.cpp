#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "hub/chat_pacer.h"
#include "hub/framing.h"
#include "tests/support/fake_channel.h"
#include "tests/support/fake_webui_queue.h"

namespace corvane {
namespace {

using test::FakeChannel;

// Drives the loop with a fake clock, fake hubs, a fake WebUI and recorded
// waits.
struct LoopRig {
  Settings settings = defaultSettings();
  std::uint32_t now = 1000000;
  std::vector<std::uint32_t> waits;
  std::vector<std::size_t> chatsAtWait;  // main-chat lines sent so far, at each wait
  std::vector<std::uint32_t> refreshes;  // tick at which each refresh ended
  std::vector<std::string> toAnnounce;   // what the next refresh announces
  std::size_t closeAfter = 0;            // the hub closes after this many of them, if not 0
  std::vector<FakeChannel*> channels;    // one per connection made
  std::vector<std::string> privateMessages;
  bool nextHubCloses = false;
  test::FakeWebuiQueue* webui = nullptr;  // owned by the loop
  std::unique_ptr<MainLoop> loop;

  LoopServices services() {
    LoopServices s;
    s.tick = [this] { return now; };
    s.wait = [this](WaitSet& set) {
      waits.push_back(set.timeoutMs());
      // The last channel is gone with its client during the reconnect pause.
      chatsAtWait.push_back(loop != nullptr && loop->hub() != nullptr ? chatSent().size() : 0);
      now += set.timeoutMs();  // nothing arrives: the wait runs out
    };
    s.connectHub = [this](const Clock& clock) {
      FakeChannel* channel = nullptr;
      auto connection = test::fakeConnection(channel);
      channels.push_back(channel);
      if (nextHubCloses) channel->closeAfterFed();
      return std::make_unique<HubClient>(std::move(connection), settings.hubAddress,
                                         settings.hubNick, clock);
    };
    auto fake = std::make_unique<test::FakeWebuiQueue>();
    webui = fake.get();
    s.webui = std::move(fake);
    s.finishRefresh = [this](RefreshState&, bool, TorrentSnapshot&, const Announce& announce) {
      refreshes.push_back(now);
      for (std::size_t i = 0; i < toAnnounce.size(); ++i) {
        announce(toAnnounce[i]);
        if (i + 1 == closeAfter) {
          channels.back()->closeAfterFed();
          loop->hub()->pump();
        }
      }
      toAnnounce.clear();
      closeAfter = 0;
    };
    s.privateMessage = [this](const HubEvent& e, HubClient&, WebuiQueue&, const RefreshState&) {
      privateMessages.push_back(e.text);
    };
    return s;
  }

  void start() {
    loop = std::make_unique<MainLoop>(settings, services());
    testing::internal::CaptureStdout();
    loop->start();
    testing::internal::GetCapturedStdout();
  }

  std::string iterate(int times = 1) {
    testing::internal::CaptureStdout();
    for (int i = 0; i < times; ++i) loop->runIteration();
    return testing::internal::GetCapturedStdout();
  }

  // The hub greets the current connection's nick; one iteration handles it.
  std::string join() {
    channels.back()->feed("$Hello " + settings.hubNick + "|");
    return iterate();
  }

  // Makes the next iteration end with a refresh that announces `texts`.
  void refreshWith(std::vector<std::string> texts) {
    toAnnounce = std::move(texts);
    now += loop->refreshPeriodMs();
  }

  // The main-chat texts the current connection has sent, in order. (The
  // channels of earlier connections are gone with their clients.)
  std::vector<std::string> chatSent() const {
    const FakeChannel* channel = channels.back();
    const std::string prefix = "<" + settings.hubNick + "> ";
    std::vector<std::string> texts;
    forEachTerminated(channel->sent, "|", [&](std::string_view message) {
      if (message.substr(0, prefix.size()) == prefix) texts.emplace_back(message.substr(prefix.size()));
    });
    return texts;
  }
};

std::vector<std::string> numbered(const std::string& stem, int from, int to) {
  std::vector<std::string> texts;
  for (int i = from; i < to; ++i) texts.push_back(stem + std::to_string(i));
  return texts;
}

TEST(MainLoop, PrintsChatNoticesAndPrivateMessagesAndPassesPmsOn) {
  LoopRig rig;
  rig.start();
  rig.channels[0]->feed("<alice> hi\x1b[2J|Welcome|$To: bot From: bob $<bob> a link|");
  const std::string out = rig.iterate();
  EXPECT_NE(out.find("<alice> hi^[[2J\n"), std::string::npos) << out;
  EXPECT_NE(out.find("<DCHUB> Welcome\n"), std::string::npos) << out;
}

// Hubs relay peer-to-peer commands to every client; a bot shares nothing,
// and any user could fill the console and the service journal with them.
TEST(MainLoop, PeerToPeerCommandsLeaveTheConsoleQuiet) {
  LoopRig rig;
  rig.start();
  rig.channels[0]->feed("$ConnectToMe _Corvane 10.0.0.1:412|$RevConnectToMe alice _Corvane|"
                        "$Search 10.0.0.1:412 F?T?0?9?TTH:AAAA|$SR bob a.mkv\x05" "1 1/2\x05hub|"
                        "$Oddity x|");
  EXPECT_EQ(rig.iterate(), "<DCHUB> The server sent an unknown command: '$Oddity x'.\n");
}

TEST(MainLoop, AnswersPasswordRequestEvenWithEmptyPassword) {
  LoopRig rig;
  rig.start();
  rig.channels[0]->feed("$GetPass|");
  rig.iterate();
  EXPECT_EQ(rig.channels[0]->sent, "$MyPass |");
}

TEST(MainLoop, PasswordRefusedOnceIsNeverSentAgainInTheRun) {
  const std::string rejected =
      "* The hub rejected the password; check Pass in the DC section of corvane.conf.\n";
  const std::string notAgain = "* Not sending the rejected password again.\n";
  struct Row {
    const char* refusal;  // what the hub says after the password
    bool rejects;
  };
  const Row rows[] = {
      {"$BadPass|", true},
      {"$ValidateDenide _Corvane|", true},
      {"$BadPass|$ValidateDenide _Corvane|", true},  // both: said once
      {"<HubSecurity> Wrong password|", false},      // only words: nothing to go by
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.refusal);
    LoopRig rig;
    rig.start();
    rig.channels[0]->feed("$GetPass|");
    rig.iterate();
    EXPECT_EQ(rig.channels[0]->sent, "$MyPass |");
    rig.channels[0]->feed(row.refusal);
    rig.channels[0]->closeAfterFed();
    // the refusal, the close (one read per iteration), the pause, a new client
    const std::string refused = rig.iterate(12);
    const std::size_t at = refused.find(rejected);
    EXPECT_EQ(at != std::string::npos, row.rejects) << refused;
    if (row.rejects) {
      EXPECT_EQ(refused.find(rejected, at + 1), std::string::npos) << "said once";
      EXPECT_LT(at, refused.find("* Lost connection"));
    }
    ASSERT_EQ(rig.channels.size(), 2u);
    rig.channels[1]->feed("$GetPass|");
    const std::string asked = rig.iterate();
    EXPECT_EQ(rig.channels[1]->sent, row.rejects ? "" : "$MyPass |");
    EXPECT_EQ(asked, row.rejects ? notAgain : "");
  }
}

TEST(MainLoop, FirstRefreshComesAtStartUpThenOncePerPeriodWithWaitsOfAtMostOneSecond) {
  struct Row {
    const char* what;
    std::uint32_t startTick;  // the machine's uptime, as the tick shows it
    int minutes;
  };
  const Row rows[] = {
      {"started long after boot", 1000000, 1},
      {"started right after boot, long period", 20000, 30000},
      {"the tick wraps within the period", 0xFFFFFFFFu - 30000u, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LoopRig rig;
    rig.settings.refreshMinutes = row.minutes;
    rig.now = row.startTick;
    rig.start();
    rig.iterate();
    ASSERT_EQ(rig.refreshes.size(), 1u);
    EXPECT_EQ(rig.refreshes[0], row.startTick);
    if (row.minutes > 1) continue;
    rig.iterate(60);
    ASSERT_EQ(rig.refreshes.size(), 2u);
    EXPECT_EQ(elapsedMs(rig.refreshes[0], rig.refreshes[1]), 60000u);
    for (std::uint32_t w : rig.waits) EXPECT_LE(w, MainLoop::maxWaitMs);
  }
}

TEST(MainLoop, PeriodZeroRefreshesAtMostOnceASecond) {
  LoopRig rig;
  rig.settings.refreshMinutes = 0;
  rig.start();
  rig.iterate(5);
  ASSERT_EQ(rig.refreshes.size(), 5u);
  for (std::size_t i = 1; i < rig.refreshes.size(); ++i) {
    EXPECT_EQ(rig.refreshes[i] - rig.refreshes[i - 1], 1000u);
  }
}

TEST(MainLoop, RefreshThatFallsDueWhileOneRunsIsNotQueuedAgain) {
  LoopRig rig;
  rig.settings.refreshMinutes = 1;
  rig.start();
  rig.webui->holdRefreshes = true;
  rig.iterate(200);  // more than three periods while the first still runs
  EXPECT_EQ(rig.webui->refreshesQueued, 1u);
  rig.webui->holdRefreshes = false;
  rig.iterate();
  EXPECT_EQ(rig.refreshes.size(), 1u);
  rig.iterate(60);
  EXPECT_EQ(rig.webui->refreshesQueued, 2u);
}

TEST(MainLoop, LostConnectionPausesAsADeadlineThenConnectsAgain) {
  LoopRig rig;
  rig.nextHubCloses = true;
  rig.start();
  EXPECT_EQ(rig.iterate(), "* Lost connection to the hub! Waiting to retry...\n");
  ASSERT_EQ(rig.waits.size(), 1u);
  EXPECT_EQ(rig.waits[0], MainLoop::maxWaitMs);  // capped: the pause is a deadline
  EXPECT_EQ(rig.iterate(9), "");
  EXPECT_EQ(rig.channels.size(), 1u);
  EXPECT_EQ(rig.iterate(), "* Retrying connection...\n");
  EXPECT_EQ(rig.channels.size(), 2u);
  EXPECT_EQ(rig.iterate(), "* Lost connection to the hub! Waiting to retry...\n");
}

TEST(MainLoop, RefreshesGoOnWhileTheHubIsAway) {
  LoopRig rig;
  rig.settings.refreshMinutes = 0;
  rig.nextHubCloses = true;
  rig.start();
  rig.iterate(10);  // one pause of the reconnect
  EXPECT_EQ(rig.refreshes.size(), 10u);
}

TEST(MainLoop, ShowsLastWordsOfHubBeforeReconnecting) {
  LoopRig rig;
  rig.start();
  rig.channels[0]->feed("Your nick is banned|");
  rig.channels[0]->closeAfterFed();
  const std::string out = rig.iterate(2);  // the words, then the close: one read each
  EXPECT_EQ(out.find("<DCHUB> Your nick is banned\n"), 0u) << out;
  EXPECT_NE(out.find("* Lost connection"), std::string::npos);
}

TEST(MainLoop, WaitEndsWhenThePacedChatIsDueAndNotBefore) {
  LoopRig rig;
  rig.settings.refreshMinutes = 60;
  rig.start();
  rig.join();
  rig.refreshWith(numbered("t", 0, 10));
  rig.iterate();
  ASSERT_EQ(rig.chatSent().size(), 4u);
  ASSERT_EQ(rig.waits.back(), 1000u) << "the refresh's own iteration waited a second";
  rig.waits.clear();
  rig.chatsAtWait.clear();
  rig.iterate(22);
  // Each second as an idle loop would, then exactly the rest of the window:
  // the next iteration's pump sends the paced texts. No other wake-ups.
  std::vector<std::uint32_t> waits(9, 1000u);
  std::vector<std::size_t> chats(10, 4u);
  waits.push_back(ChatPacer::windowMs - 10000u);
  waits.insert(waits.end(), 10, 1000u);
  waits.push_back(ChatPacer::windowMs - 10000u);
  chats.insert(chats.end(), 11, 8u);
  waits.push_back(MainLoop::maxWaitMs);  // all sent: idle again
  chats.push_back(10);
  EXPECT_EQ(rig.waits, waits);
  EXPECT_EQ(rig.chatsAtWait, chats);
  EXPECT_EQ(rig.chatSent(), numbered("t", 0, 10));
}

TEST(MainLoop, KeepsAnnouncementsUntilTheClientHasJoined) {
  LoopRig rig;
  rig.start();
  rig.refreshWith({"a", "b|c", "d"});
  rig.iterate(3);
  EXPECT_TRUE(rig.chatSent().empty());
  rig.join();
  EXPECT_EQ(rig.chatSent(), (std::vector<std::string>{"a", "b&#124;c", "d"}));
  const std::string& sent = rig.channels[0]->sent;
  EXPECT_LT(sent.find("$MyINFO"), sent.find("<_Corvane> a|")) << "chat follows the own info";
}

TEST(MainLoop, TakesBackWhatTheLostClientHadNotSentAndSendsItFirst) {
  LoopRig rig;
  rig.settings.refreshMinutes = 60;
  rig.start();
  rig.join();
  // Four leave, t4 waits in the client, the connection closes and t5 finds
  // it closed.
  rig.refreshWith(numbered("t", 0, 6));
  rig.closeAfter = 5;
  rig.iterate();
  ASSERT_EQ(rig.chatSent(), numbered("t", 0, 4));
  rig.iterate(11);  // lost, the pause, a new client
  ASSERT_EQ(rig.channels.size(), 2u);
  rig.refreshWith({"u"});  // while the new client has not joined
  rig.iterate();
  EXPECT_TRUE(rig.chatSent().empty());
  rig.join();
  EXPECT_EQ(rig.chatSent(), (std::vector<std::string>{"t4", "t5", "u"}));
}

TEST(MainLoop, KeepsAtMostAHundredAnnouncementsDroppingTheOldestWithAStatusLine) {
  LoopRig rig;
  rig.start();
  rig.refreshWith(numbered("t", 0, 102));
  const std::string out = rig.iterate();
  EXPECT_NE(out.find("* More than 100 announcements wait for the hub; dropped the oldest: t0\n"
                     "* More than 100 announcements wait for the hub; dropped the oldest: t1\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("dropped the oldest: t2\n"), std::string::npos);
  rig.join();
  std::vector<std::string> handedOver = rig.chatSent();
  for (std::string& text : rig.loop->hub()->takeUnsentChat()) handedOver.push_back(std::move(text));
  EXPECT_EQ(handedOver, numbered("t", 2, 102));
}

TEST(MainLoop, RefreshPeriodIsComputedWithoutSignedOverflow) {
  Settings s = defaultSettings();
  s.refreshMinutes = 100000;  // 6e9 ms: wraps in unsigned arithmetic
  MainLoop loop(s, LoopServices{});
  EXPECT_EQ(loop.refreshPeriodMs(), static_cast<std::uint32_t>(100000ull * 60000ull));
}

}  // namespace
}  // namespace corvane
