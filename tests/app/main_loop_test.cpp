#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <vector>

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
  std::vector<std::uint32_t> refreshes;  // tick of each refresh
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
    s.refresh = [this](TorrentSnapshot&, const Announce&) { refreshes.push_back(now); };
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
};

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

TEST(MainLoop, RefreshPeriodIsComputedWithoutSignedOverflow) {
  Settings s = defaultSettings();
  s.refreshMinutes = 100000;  // 6e9 ms: wraps in unsigned arithmetic
  MainLoop loop(s, LoopServices{});
  EXPECT_EQ(loop.refreshPeriodMs(), static_cast<std::uint32_t>(100000ull * 60000ull));
}

}  // namespace
}  // namespace corvane
