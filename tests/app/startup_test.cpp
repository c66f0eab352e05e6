// Runs the built corvane executable as a newcomer would: in an empty folder,
// with no configuration file and no hub listening.

#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"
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
            "\n"
            "uTorrent: Guest@127.0.0.1:80. -- Hub: _Corvane@127.0.0.1:411.\n"
            "* Torrents will refresh every 5 minutes.\n"
            "* You may minimise this window.\n"
            "\n"
            "* Connecting to DC hub... done.\n"
            "* Lost connection to the hub! Waiting to retry...\n"
            "* No response from the server!\n"
            "* Error retrieving list of torrents!\n");
}

}  // namespace
}  // namespace corvane
