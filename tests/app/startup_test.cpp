// Runs the built corvane executable as a newcomer would: in an empty folder,
// with no configuration file and no hub listening.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/process.h"
#include "tests/support/loopback_peer.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// An empty folder that is removed again with everything in it.
struct ScratchFolder {
  fs::path path;
  ScratchFolder() {
    path = fs::temp_directory_path() /
           ("corvane-test-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" +
            std::to_string(test::LoopbackPeer().port()));
    fs::create_directories(path);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

std::string withoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

TEST(Startup, WithoutConfigurationPrintsDefaultsBannerAndLostConnection) {
  ScratchFolder folder;
  platform::ChildProcess corvane = platform::ChildProcess::start(CORVANE_BINARY, folder.path.string());
  ASSERT_TRUE(corvane.isRunning());
  const bool sawLoss = corvane.readUntil("Waiting to retry...", 20000);
  corvane.terminate();
  ASSERT_TRUE(sawLoss) << corvane.output();
  EXPECT_EQ(withoutCarriageReturns(corvane.output()),
            "Starting corvane.\n"
            "* Couldn't load configuration, using defaults.\n"
            "\n"
            "uTorrent: Guest@127.0.0.1:80. -- Hub: _Corvane@127.0.0.1:411.\n"
            "* Torrents will refresh every 5 minutes.\n"
            "* You may minimise this window.\n"
            "\n"
            "* Connecting to DC hub... done.\n"
            "* Lost connection to the hub! Waiting to retry...\n");
}

}  // namespace
}  // namespace corvane
