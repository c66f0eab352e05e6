#include "app/main_loop.h"
#include "hub/hub_client.h"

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
  bool realCycles = false;               // refreshes end in the program's own cycle
  std::size_t closeAfter = 0;            // the hub closes after this many of them, if not 0
  std::vector<FakeChannel*> channels;    // one per connection made
  std::vector<std::string> privateMessages;
  bool nextHubCloses = false;
  test::FakeSetUp nextSetUp;  // how the next connection's TLS handshake ends
  test::FakeWebuiQueue* webui = nullptr;  // owned by the loop
  std::unique_ptr<MainLoop> loop;

  LoopServices services() {
    LoopServices s;
    s.tick = [this] { return now; };
    s.wait = [this](WaitSet& set) {
      waits.push_back(set.timeoutMs());
      // The last channel is gone with its client during the reconnect pause.
      chatsAtWait.push_back(loop != nullptr && loop->hub() != nullptr ? chatSent().size() : 0);
      // Nothing arrives: the wait runs out at its deadline. A wait with no
      // deadline would last until a socket moves; here it ends at once.
      if (set.timeoutMs() != MainLoop::noDeadlineMs) now += set.timeoutMs();
    };
    s.connectHub = [this](const Clock& clock) {
      FakeChannel* channel = nullptr;
      auto connection = test::fakeConnection(channel, nextSetUp);
      channels.push_back(channel);
      if (nextHubCloses) channel->closeAfterFed();
      return std::make_unique<HubClient>(std::move(connection), settings.hubAddress,
                                         settings.hubNick, clock);
    };
    auto fake = std::make_unique<test::FakeWebuiQueue>();
    webui = fake.get();
    s.webui = std::move(fake);
    s.finishRefresh = [this](RefreshState& previous, bool fetched, TorrentSnapshot& list,
                             const Announce& announce) {
      if (realCycles) {
        refreshes.push_back(now);
        return std::make_unique<RefreshCycle>(previous, fetched, list, announce, [] { return std::int64_t{0}; });
      }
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
      return std::unique_ptr<RefreshCycle>();
    };
    s.privateMessage = [this](const HubEvent& e, HubSession&, WebuiQueue&, const RefreshState&,
                               std::uint32_t, const CurrentRoute&) {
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

  // The hub greets the current connection's nick and sends its information
  // back, completing the login; one iteration handles it.
  std::string join() {
    channels.back()->feed("$Hello " + settings.hubNick + "|$MyINFO $ALL " + settings.hubNick +
                          " x$ $$$0$|");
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

// An idle loop wakes for its next deadline only: with a quiet hub that is
// the next refresh, however far away.
TEST(MainLoop, FirstRefreshComesAtStartUpThenOncePerPeriodWaitingForItInOnePiece) {
  struct Row {
    const char* what;
    std::uint32_t startTick;  // the machine's uptime, as the tick shows it
    int minutes;
  };
  const Row rows[] = {
      {"started long after boot", 1000000, 1},
      {"the default period", 1000000, 5},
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
    const std::uint32_t period = rig.loop->refreshPeriodMs();
    EXPECT_EQ(rig.waits, std::vector<std::uint32_t>{period});
    rig.iterate(2);
    ASSERT_EQ(rig.refreshes.size(), 3u);
    EXPECT_EQ(elapsedMs(rig.refreshes[0], rig.refreshes[1]), period);
    EXPECT_EQ(elapsedMs(rig.refreshes[1], rig.refreshes[2]), period);
    EXPECT_EQ(rig.waits, std::vector<std::uint32_t>(3, period));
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

// A refresh that falls due while the last one still runs (a slow WebUI, or
// adds ahead of it) is queued once, as soon as the WebUI takes it: the
// period counts from then, and the loop does not spin meanwhile.
TEST(MainLoop, RefreshThatFallsDueWhileOneRunsIsQueuedOnceTheWebuiTakesIt) {
  LoopRig rig;
  rig.settings.refreshMinutes = 1;
  rig.start();
  rig.webui->holdRefreshes = true;
  rig.iterate();  // the first refresh is queued and held
  rig.iterate();  // the next falls due and is refused
  ASSERT_EQ(rig.webui->refreshesQueued, 1u);
  ASSERT_EQ(rig.waits.size(), 2u);
  EXPECT_EQ(rig.waits[1], MainLoop::noDeadlineMs) << "waits for the WebUI, not for a deadline";
  rig.now += 45000;  // the held refresh ends 45 s late
  rig.webui->holdRefreshes = false;
  rig.webui->endRefresh();
  const std::uint32_t takenAt = rig.now;
  rig.iterate();
  ASSERT_EQ(rig.webui->refreshesQueued, 2u) << "queued at once, not a period later";
  rig.iterate();
  ASSERT_EQ(rig.refreshes.size(), 3u);
  EXPECT_EQ(elapsedMs(takenAt, rig.refreshes[2]), 60000u) << "the period counts from then";
}

// A hub that relays chat without pause must not hold the loop: each
// iteration takes one bounded read of it, and a refresh that falls due
// meanwhile is queued on time.
TEST(MainLoop, HubSendingWithoutPauseLeavesRefreshesOnTime) {
  LoopRig rig;
  rig.settings.refreshMinutes = 1;
  rig.start();
  rig.join();
  std::string chunk;
  while (chunk.size() < HubClient::maxReadPerPump) chunk += "<alice> the quick brown fox|";
  for (int i = 0; i < 200; ++i) rig.channels[0]->feed(chunk);  // about 13 MB
  const std::size_t queued = rig.webui->refreshesQueued;
  rig.now += rig.loop->refreshPeriodMs();
  testing::internal::CaptureStdout();
  rig.loop->runIteration();
  const std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rig.webui->refreshesQueued, queued + 1) << "queued in the same iteration";
  EXPECT_TRUE(rig.channels[0]->hasFedBytes()) << "the rest waits for later iterations";
  EXPECT_LE(shown.size(), 2 * HubClient::maxReadPerPump) << "one bounded read was shown";
}

TEST(MainLoop, LostConnectionPausesAsADeadlineThenConnectsAgain) {
  LoopRig rig;
  rig.nextHubCloses = true;
  rig.start();
  EXPECT_EQ(rig.iterate(), "* Lost connection to the hub! Waiting to retry...\n");
  ASSERT_EQ(rig.waits.size(), 1u);
  EXPECT_EQ(rig.waits[0], MainLoop::reconnectPauseMs);  // the pause is one deadline
  EXPECT_EQ(rig.iterate(), "* Retrying connection...\n");
  EXPECT_EQ(rig.channels.size(), 2u);
  EXPECT_EQ(rig.iterate(), "* Lost connection to the hub! Waiting to retry...\n");
}

// A WebUI that is down must not flood the journal at a period of 0: failed
// refreshes back off, doubling up to 5 minutes, and a good one ends it. A
// period of its own caps the back-off, so the default changes nothing.
TEST(MainLoop, FailingRefreshesBackOffUntilOneSucceeds) {
  struct Row {
    const char* what;
    int minutes;
    std::vector<std::uint32_t> gaps;  // between the starts of refreshes that fail
    std::uint32_t gapAfterGood;
  };
  const Row rows[] = {
      {"period 0",
       0,
       {10000, 20000, 40000, 80000, 160000, 300000, 300000},
       MainLoop::minRefreshGapMs},
      {"period 2 minutes", 2, {120000, 120000, 120000}, 120000},
      {"the 5-minute default", 5, {300000, 300000, 300000}, 300000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LoopRig rig;
    rig.settings.refreshMinutes = row.minutes;
    rig.start();
    rig.webui->list = [](TorrentSnapshot&) { return false; };
    rig.iterate(static_cast<int>(row.gaps.size()) + 1);
    ASSERT_EQ(rig.refreshes.size(), row.gaps.size() + 1);
    for (std::size_t i = 0; i < row.gaps.size(); ++i) {
      EXPECT_EQ(rig.refreshes[i + 1] - rig.refreshes[i], row.gaps[i]) << "gap " << i;
    }
    rig.webui->list = [](TorrentSnapshot&) { return true; };
    rig.iterate(3);  // the next one, once due, succeeds; then the back-off is over
    ASSERT_EQ(rig.refreshes.size(), row.gaps.size() + 4);
    EXPECT_EQ(rig.refreshes.back() - rig.refreshes[rig.refreshes.size() - 2], row.gapAfterGood);
  }
}

// Hubs that ban fast reconnects punish a bot that retries every 10 s for as
// long as they are away: each attempt that does not log in doubles the
// pause, up to 5 minutes; a login that succeeds ends the back-off.
TEST(MainLoop, ReconnectsBackOffUntilALoginSucceeds) {
  LoopRig rig;
  rig.settings.refreshMinutes = 60;
  rig.nextHubCloses = true;
  rig.start();
  std::vector<std::uint32_t> pauses;
  for (int attempt = 0; attempt < 7; ++attempt) {
    rig.waits.clear();
    EXPECT_EQ(rig.iterate(), "* Lost connection to the hub! Waiting to retry...\n");
    ASSERT_EQ(rig.waits.size(), 1u);
    pauses.push_back(rig.waits[0]);
    EXPECT_EQ(rig.iterate(), "* Retrying connection...\n");
  }
  EXPECT_EQ(pauses, (std::vector<std::uint32_t>{10000, 20000, 40000, 80000, 160000, 300000, 300000}));
  rig.nextHubCloses = false;
  rig.iterate();  // the last attempt got no further either
  rig.iterate();
  ASSERT_NE(rig.loop->hub(), nullptr);
  rig.join();
  ASSERT_TRUE(rig.loop->hub()->hasJoined());
  rig.channels.back()->closeAfterFed();
  rig.waits.clear();
  EXPECT_EQ(rig.iterate(), "* Lost connection to the hub! Waiting to retry...\n");
  ASSERT_EQ(rig.waits.size(), 1u);
  EXPECT_EQ(rig.waits[0], MainLoop::reconnectPauseMs) << "after a login, 10 s again";
}

// A handshake that failed and a certificate refused each say so on the line
// before the lost one; the refusal is retried with the back-off of any
// attempt that did not log in.
TEST(MainLoop, FailedHandshakeAndRefusedCertificateAreToldBeforeTheLostLine) {
  const std::string theirs = "SHA256/XJ4BNP4PAHH6UQKBIDPF3LRCEOYAGYNDSYLXVHFUCD7WD4QACWWQ";
  const struct {
    const char* what;
    test::FakeSetUp setUp;
    const char* line;
  } rows[] = {
      {"handshake failed",
       {SetUpState::Failed, "the server does not speak TLS", ""},
       "* TLS with 127.0.0.1:411 failed: the server does not speak TLS.\n"},
      {"certificate refused",
       {SetUpState::WrongPeer, "", theirs},
       "* The hub's certificate does not match KeyPrint (it has "
       "SHA256/XJ4BNP4PAHH6UQKBIDPF3LRCEOYAGYNDSYLXVHFUCD7WD4QACWWQ); not logging in.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    LoopRig rig;
    rig.settings.refreshMinutes = 60;
    rig.settings.hubProtocol = HubProtocol::NmdcTls;
    rig.settings.hubKeyPrint = "SHA256/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    rig.nextSetUp = row.setUp;
    rig.start();
    std::vector<std::uint32_t> pauses;
    for (int attempt = 0; attempt < 2; ++attempt) {
      rig.waits.clear();
      EXPECT_EQ(rig.iterate(), std::string(row.line) + "* Lost connection to the hub! Waiting to retry...\n");
      ASSERT_EQ(rig.waits.size(), 1u);
      pauses.push_back(rig.waits[0]);
      EXPECT_EQ(rig.iterate(), "* Retrying connection...\n");
    }
    EXPECT_EQ(pauses, (std::vector<std::uint32_t>{10000, 20000}));
  }
}

// Without a pinned key print the one the hub showed is told once in the run,
// at the first handshake that succeeded; a pinned one that matched is not
// told at all.
TEST(MainLoop, UnpinnedKeyPrintIsToldOnceAtTheFirstGoodHandshake) {
  const std::string print = "SHA256/XJ4BNP4PAHH6UQKBIDPF3LRCEOYAGYNDSYLXVHFUCD7WD4QACWWQ";
  const std::string told =
      "* The hub's key print is SHA256/XJ4BNP4PAHH6UQKBIDPF3LRCEOYAGYNDSYLXVHFUCD7WD4QACWWQ; "
      "set DC KeyPrint to trust only this hub.\n";
  for (const bool pinned : {false, true}) {
    SCOPED_TRACE(pinned ? "pinned" : "not pinned");
    LoopRig rig;
    rig.settings.refreshMinutes = 60;
    rig.settings.hubProtocol = HubProtocol::AdcTls;
    if (pinned) rig.settings.hubKeyPrint = print;
    rig.nextSetUp = {SetUpState::Failed, "timed out", ""};
    rig.nextHubCloses = true;
    rig.start();
    EXPECT_EQ(rig.iterate(), "* TLS with 127.0.0.1:411 failed: timed out.\n"
                             "* Lost connection to the hub! Waiting to retry...\n");
    rig.nextSetUp = {SetUpState::Ready, "", print};
    EXPECT_EQ(rig.iterate(), "* Retrying connection...\n");
    EXPECT_EQ(rig.iterate(), std::string(pinned ? "" : told) +
                                 "* Lost connection to the hub! Waiting to retry...\n");
    EXPECT_EQ(rig.iterate(), "* Retrying connection...\n");
    EXPECT_EQ(rig.iterate(), "* Lost connection to the hub! Waiting to retry...\n");
  }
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
  rig.waits.clear();
  rig.chatsAtWait.clear();
  rig.iterate(3);
  // Exactly until the pace lets the next texts go, then until the next
  // refresh: no other wake-ups.
  const std::uint32_t window = ChatPacer::windowMs;
  EXPECT_EQ(rig.waits, (std::vector<std::uint32_t>{window, window, 3600000u - 2 * window}));
  EXPECT_EQ(rig.chatsAtWait, (std::vector<std::size_t>{4, 8, 10}));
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

// A recheck of a thousand torrents must not queue 44 minutes of chat, nor
// print a line per text it drops.
TEST(MainLoop, AtMostAHundredAnnouncementsWaitTheRestAreCountedOnOneLine) {
  const std::string tooMany = "* Too many announcements wait; dropped ";
  struct Row {
    const char* what;
    bool joined;       // the client has joined when the refresh ends
    std::size_t sent;  // sent over time: at most 100 wait, and those that may leave at once do
  };
  const Row rows[] = {
      {"joined", true, 4 + MainLoop::maxHeldAnnouncements},
      {"not joined yet", false, MainLoop::maxHeldAnnouncements},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LoopRig rig;
    rig.settings.refreshMinutes = 60;
    rig.start();
    if (row.joined) rig.join();
    rig.refreshWith(numbered("t", 0, 1000));
    const std::string out = rig.iterate();
    EXPECT_EQ(out.find(tooMany), out.rfind(tooMany)) << "one line: " << out;
    EXPECT_NE(out.find(tooMany + std::to_string(1000 - row.sent) + ".\n"), std::string::npos)
        << out;
    if (!row.joined) rig.join();
    rig.iterate(30);  // 26 windows let 104 leave
    EXPECT_EQ(rig.chatSent(), numbered("t", 0, static_cast<int>(row.sent))) << "in order";
    rig.refreshWith({"next"});
    EXPECT_EQ(rig.iterate().find(tooMany), std::string::npos) << "the count starts again";
  }
}

// The end of a refresh of a long list (the comparison, the announcements,
// keeping the list) is done a bounded slice per iteration: the loop waits
// for nothing between the slices, reads and answers the hub between them,
// and queues no refresh until the last slice is done.
TEST(MainLoop, EndOfALongRefreshIsSpreadOverIterationsWithTheHubReadBetween) {
  LoopRig rig;
  rig.realCycles = true;
  rig.start();
  std::vector<std::string> hashes;
  for (int i = 0; i < 30000; ++i) hashes.push_back(std::to_string(1000000 + i * 7919 % 30011));
  rig.webui->list = [&hashes](TorrentSnapshot& list) {
    std::vector<TorrentInfo> records;
    for (const std::string& hash : hashes) records.push_back({hash, "Films", 500, 0.0, hash});
    list = TorrentSnapshot(records, false);
    return true;
  };
  rig.iterate();
  ASSERT_EQ(rig.refreshes.size(), 1u);
  std::size_t iterations = 1;
  for (; rig.waits.back() == 0 && iterations < 1000; ++iterations) {
    if (iterations == 3) rig.channels[0]->feed("$To: _Corvane From: bob $<bob> hello|");
    rig.iterate();
    if (iterations == 3) {
      EXPECT_EQ(rig.privateMessages, std::vector<std::string>{"hello"}) << "read while the refresh ends";
      EXPECT_EQ(rig.waits.back(), 0u);
    }
  }
  // Each record is read, compared and kept at some units of work each.
  EXPECT_GT(iterations, 30000 * 8 / MainLoop::maxRefreshWorkPerIteration);
  EXPECT_EQ(rig.webui->refreshesQueued, 1u);
  EXPECT_EQ(rig.waits.back(), rig.loop->refreshPeriodMs()) << "the next refresh is the one thing due";
}

TEST(MainLoop, RefreshPeriodIsComputedWithoutSignedOverflow) {
  Settings s = defaultSettings();
  s.refreshMinutes = 100000;  // 6e9 ms: wraps in unsigned arithmetic
  MainLoop loop(s, LoopServices{});
  EXPECT_EQ(loop.refreshPeriodMs(), static_cast<std::uint32_t>(100000ull * 60000ull));
}

}  // namespace
}  // namespace corvane
