// Runs the built corvane executable as a newcomer would: in a folder with no
// configuration file, or a broken one, and no hub listening.

#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"
#include "tests/support/config_text.h"
#include "tests/support/scratch_folder.h"

namespace corvane {
namespace {

// The first refresh comes at start-up and goes on while the hub is away.
TEST(Startup, WithoutConfigurationPrintsDefaultsBannerLostConnectionAndFirstRefresh) {
  test::ScratchFolder folder;
  platform::ChildProcess corvane =
      platform::ChildProcess::start(CORVANE_BINARY, folder.path().string());
  ASSERT_TRUE(corvane.isRunning());
  const bool sawLoss = corvane.readUntil("* Error retrieving list of torrents!", 20000);
  corvane.terminate();
  ASSERT_TRUE(sawLoss) << corvane.output();
  EXPECT_EQ(test::withoutCarriageReturns(corvane.output()),
            "Starting corvane.\n"
            "* Couldn't load configuration, using defaults.\n"
            "* corvane.conf: no such file.\n"
            "\n"
            "uTorrent: Guest@127.0.0.1:80. -- Hub: _Corvane@127.0.0.1:411.\n"
            "* Torrents will refresh every 5 minutes.\n"
            "* You may minimise this window.\n"
            "\n"
            "* Connecting to DC hub... done.\n"
            "* Couldn't connect to 127.0.0.1:411: connection refused.\n"
            "* Lost connection to the hub! Waiting to retry...\n"
            "* Couldn't connect to 127.0.0.1:80: connection refused.\n"
            "* No response from the server!\n"
            "* Error retrieving list of torrents!\n");
}

// Without --config a broken corvane.conf is no error: corvane says what is
// wrong with it and runs on the defaults.
TEST(Startup, WithBrokenConfigurationSaysWhyAndRunsOnDefaults) {
  test::ScratchFolder folder;
  std::string text = test::configText("Bot", 4111, false);
  text.replace(text.find("4111"), 4, "\"18080\"");
  folder.write("corvane.conf", text);
  platform::ChildProcess corvane =
      platform::ChildProcess::start(CORVANE_BINARY, folder.path().string());
  const bool bannerShown = corvane.readUntil("* You may minimise this window.", 20000);
  const bool running = corvane.isRunning();
  corvane.terminate();
  ASSERT_TRUE(bannerShown) << corvane.output();
  EXPECT_TRUE(running);
  const std::string head =
      "Starting corvane.\n"
      "* Couldn't load configuration, using defaults.\n"
      "* corvane.conf: \"DC\" / \"Port\" must be a number from 1 to 65535.\n"
      "\n"
      "uTorrent: Guest@127.0.0.1:80. -- Hub: _Corvane@127.0.0.1:411.\n";
  EXPECT_EQ(test::withoutCarriageReturns(corvane.output()).substr(0, head.size()), head);
}

}  // namespace
}  // namespace corvane
