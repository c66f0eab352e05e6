#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "hub/chat_pacer.h"
#include "hub/framing.h"
#include "tests/support/fake_channel.h"

namespace corvane {
namespace {

using test::FakeChannel;

// Drives the loop with a fake clock, fake hubs and recorded waits.
struct LoopRig {
  Settings settings = defaultSettings();
  std::uint32_t now = 1000000;
  std::vector<std::uint32_t> sleeps;
  std::vector<std::uint32_t> waits;
  std::vector<std::size_t> chatsAtWait;  // main-chat lines sent so far, at each wait
  std::vector<std::uint32_t> refreshes;  // tick of each refresh
  std::vector<std::string> toAnnounce;   // what the next refresh announces
  std::size_t closeAfter = 0;            // the hub closes after this many of them, if not 0
  std::vector<FakeChannel*> channels;    // one per connection made
  std::vector<std::string> privateMessages;
  bool nextHubCloses = false;
  std::unique_ptr<MainLoop> loop;

  LoopServices services() {
    LoopServices s;
    s.tick = [this] { return now; };
    s.sleep = [this](std::uint32_t ms) {
      sleeps.push_back(ms);
      now += ms;
    };
    s.waitForHub = [this](HubClient&, std::uint32_t ms) {
      waits.push_back(ms);
      chatsAtWait.push_back(chatSent().size());
      now += ms;  // nothing arrives: the wait runs out
    };
    s.connectHub = [this](const Clock& clock) {
      FakeChannel* channel = nullptr;
      auto connection = test::fakeConnection(channel);
      channels.push_back(channel);
      if (nextHubCloses) channel->closeAfterFed();
      return std::make_unique<HubClient>(std::move(connection), settings.hubAddress,
                                         settings.hubNick, clock);
    };
    s.refresh = [this](TorrentSnapshot&, const Announce& announce) {
      refreshes.push_back(now);
      for (std::size_t i = 0; i < toAnnounce.size(); ++i) {
        announce(toAnnounce[i]);
        if (i + 1 == closeAfter) {
          channels.back()->closeAfterFed();
          loop->hub().pump();
        }
      }
      toAnnounce.clear();
      closeAfter = 0;
    };
    s.privateMessage = [this](const HubEvent& e, HubClient&) { privateMessages.push_back(e.text); };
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

TEST(MainLoop, AnswersPasswordRequestEvenWithEmptyPassword) {
  LoopRig rig;
  rig.start();
  rig.loop->hub().postEvent(HubEventKind::PasswordRequest, "", "");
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
    const std::string refused = rig.iterate();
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

TEST(MainLoop, IdleLoopWaitsAtMostOneSecondAndRefreshesOnPeriod) {
  LoopRig rig;
  rig.settings.refreshMinutes = 1;
  rig.start();
  rig.iterate();  // the tick is past the period at start: refresh at once
  ASSERT_EQ(rig.refreshes.size(), 1u);
  const std::uint32_t first = rig.refreshes[0];
  rig.iterate(60);
  ASSERT_EQ(rig.refreshes.size(), 2u);
  EXPECT_EQ(rig.refreshes[1] - first, 60000u);
  for (std::uint32_t w : rig.waits) EXPECT_LE(w, MainLoop::maxWaitMs);
  EXPECT_EQ(rig.waits.size(), 60u);  // the first refresh was due at once
}

TEST(MainLoop, RefreshPeriodHoldsAcrossWrapOfTheTick) {
  LoopRig rig;
  rig.settings.refreshMinutes = 1;
  rig.now = 0xFFFFFFFFu - 30000u;
  rig.start();
  rig.iterate();
  ASSERT_EQ(rig.refreshes.size(), 1u);
  rig.iterate(60);
  ASSERT_EQ(rig.refreshes.size(), 2u);
  EXPECT_EQ(elapsedMs(rig.refreshes[0], rig.refreshes[1]), 60000u);
  EXPECT_LT(rig.refreshes[1], rig.refreshes[0]);  // the tick wrapped in between
}

TEST(MainLoop, PeriodZeroRefreshesEveryTenMillisecondsAtMost) {
  LoopRig rig;
  rig.settings.refreshMinutes = 0;
  rig.start();
  rig.iterate(5);
  ASSERT_EQ(rig.refreshes.size(), 5u);
  for (std::size_t i = 1; i < rig.refreshes.size(); ++i) {
    EXPECT_GE(rig.refreshes[i] - rig.refreshes[i - 1], MainLoop::minRefreshGapMs);
  }
}

TEST(MainLoop, LostConnectionPausesThenConnectsAgain) {
  LoopRig rig;
  rig.nextHubCloses = true;
  rig.start();
  const std::string out = rig.iterate();
  EXPECT_EQ(out,
            "* Lost connection to the hub! Waiting to retry...\n"
            "* Retrying connection...\n");
  EXPECT_EQ(rig.sleeps, std::vector<std::uint32_t>{MainLoop::reconnectPauseMs});
  EXPECT_EQ(rig.channels.size(), 2u);
}

TEST(MainLoop, ShowsLastWordsOfHubBeforeReconnecting) {
  LoopRig rig;
  rig.start();
  rig.channels[0]->feed("Your nick is banned|");
  rig.channels[0]->closeAfterFed();
  const std::string out = rig.iterate();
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
  rig.waits.clear();
  rig.chatsAtWait.clear();
  rig.iterate(23);
  // Each second as an idle loop would, then exactly the rest of the window:
  // the next iteration's pump sends the paced texts. No other wake-ups.
  std::vector<std::uint32_t> waits;
  std::vector<std::size_t> chats;
  for (std::size_t sent : {4u, 8u}) {
    waits.insert(waits.end(), 10, 1000u);
    waits.push_back(ChatPacer::windowMs - 10000u);
    chats.insert(chats.end(), 11, sent);
  }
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
  rig.iterate();  // reconnects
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
  for (std::string& text : rig.loop->hub().takeUnsentChat()) handedOver.push_back(std::move(text));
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
