// The main loop against the loopback test hub: the login as the console
// shows it, the password answer, and a fresh login after the hub closed.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "platform/tick.h"
#include "tests/support/test_hub.h"

namespace corvane {
namespace {

// The loop with the default settings (only the port points at the test
// hub), the real hub connection, a fake clock and no refresh.
struct LoginRig {
  test::TestHub hub;
  Settings settings = defaultSettings();
  std::uint32_t now = 1000000;
  std::vector<std::uint32_t> sleeps;
  std::unique_ptr<MainLoop> loop;
  std::string output;

  LoginRig() { settings.hubPort = hub.port(); }

  LoopServices services() {
    LoopServices s = systemLoopServices(settings);  // the real connectHub
    s.tick = [this] { return now; };
    s.sleep = [this](std::uint32_t ms) {
      sleeps.push_back(ms);
      now += ms;
    };
    // The hub answers between iterations, so a short wait is enough.
    s.waitForHub = [](HubClient& client, std::uint32_t ms) {
      client.waitForTraffic(std::min<std::uint32_t>(ms, 5));
    };
    s.refresh = [](TorrentSnapshot&, const Announce&) {};
    s.privateMessage = [](const HubEvent&, HubClient&) {};
    return s;
  }

  void start() {
    loop = std::make_unique<MainLoop>(settings, services());
    testing::internal::CaptureStdout();
    loop->start();
    output += testing::internal::GetCapturedStdout();
  }

  // One iteration of the loop, then the hub reads and answers.
  void turn() {
    testing::internal::CaptureStdout();
    loop->runIteration();
    output += testing::internal::GetCapturedStdout();
    hub.step(5);
  }

  // Turns until `line` has been printed (after `from` in the output), at
  // most 5 seconds.
  bool runUntilPrinted(const std::string& line, std::size_t from = 0) {
    const std::uint32_t start = platform::tickCount();
    while (output.find(line, from) == std::string::npos) {
      if (elapsedMs(start, platform::tickCount()) > 5000) return false;
      turn();
    }
    return true;
  }

  // Accepts the loop's connection, lets a few iterations pass before the
  // lock (as a real hub may take a second) and logs in.
  bool logIn(std::size_t from = 0) {
    if (!hub.accept()) return false;
    for (int i = 0; i < 3; ++i) turn();
    return hub.received().empty() && hub.sendLock() &&
           runUntilPrinted("<DCHUB> Joined the hub as '_Corvane'.\n", from);
  }
};

TEST(MainLoopLogin, LogsIntoTheHubWithTheDefaultSettings) {
  LoginRig rig;
  rig.start();
  ASSERT_TRUE(rig.logIn()) << rig.output;
  const std::size_t found = rig.output.find("<DCHUB> Found a hub.\n");
  EXPECT_LT(found, rig.output.find("<DCHUB> Joined the hub as '_Corvane'.\n"));
  EXPECT_TRUE(rig.hub.keyAccepted());
  EXPECT_TRUE(rig.runUntilPrinted("<HubSecurity> Welcome to the test hub. Be nice.\n"))
      << rig.output;
  EXPECT_TRUE(rig.hub.loggedIn());
  EXPECT_NE(rig.output.find("<DCHUB> Now talking on 'Test Hub of the Bridge'.\n"),
            std::string::npos);
  EXPECT_EQ(rig.output.find("* Lost connection"), std::string::npos);
}

TEST(MainLoopLogin, AnswersThePasswordRequest) {
  LoginRig rig;
  rig.hub.registered["_Corvane"] = "";  // the default password is empty
  rig.start();
  ASSERT_TRUE(rig.logIn()) << rig.output;
  EXPECT_NE(rig.hub.received().find("|$MyPass |"), std::string::npos) << rig.hub.received();
  EXPECT_TRUE(rig.hub.greeted());
}

TEST(MainLoopLogin, LogsInAfreshAfterTheHubCloses) {
  LoginRig rig;
  rig.start();
  ASSERT_TRUE(rig.logIn()) << rig.output;
  rig.hub.dropClient();
  ASSERT_TRUE(rig.runUntilPrinted("* Retrying connection...\n")) << rig.output;
  EXPECT_EQ(rig.sleeps, std::vector<std::uint32_t>{MainLoop::reconnectPauseMs});

  const std::size_t retry = rig.output.find("* Retrying connection...\n");
  ASSERT_TRUE(rig.logIn(retry)) << rig.output;
  EXPECT_NE(rig.output.find("<DCHUB> Found a hub.\n", retry), std::string::npos);
  EXPECT_TRUE(rig.hub.keyAccepted());
  EXPECT_TRUE(rig.hub.greeted());
}

}  // namespace
}  // namespace corvane
