// Stop requests as signals from outside the program: noted, and ending the
// socket wait even when they came before it started.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>

#include "net/wait_set.h"
#include "platform/socket.h"
#include "platform/stop_signal.h"
#include "platform/tick.h"
#include "tests/support/blocking_socket.h"
#include "tests/support/loopback_peer.h"

namespace corvane {
namespace {

// Far beyond what a wait that is cut short takes, and short of the test's
// own time-out.
constexpr std::uint32_t longWaitMs = 10000;

TEST(StopSignals, ASignalBeforeTheWaitEndsItAtOnceAndIsNoted) {
  ASSERT_TRUE(platform::watchStopRequests());
  // A connected socket that stays silent, so only the request can end the
  // wait early; then one wait without any socket.
  test::LoopbackPeer peer;
  platform::Socket client = test::connectTcp("127.0.0.1", peer.port());
  ASSERT_TRUE(client.isValid());
  ASSERT_TRUE(peer.accept());
  for (int signal : {SIGTERM, SIGINT}) {
    for (const bool withSocket : {true, false}) {
      SCOPED_TRACE(std::string(signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                   (withSocket ? ", on a socket" : ", without a socket"));
      // Raised while the program is busy, before it waits: it is held back
      // until the wait lets it through.
      ASSERT_EQ(std::raise(signal), 0);
      WaitSet set(longWaitMs);
      if (withSocket) set.addSocket(&client, true, false);
      const std::uint32_t start = platform::tickCount();
      EXPECT_EQ(set.wait(), platform::WaitStatus::TimedOut);
      EXPECT_LT(elapsedMs(start, platform::tickCount()), longWaitMs / 2);
      EXPECT_TRUE(platform::stopRequested());
    }
  }
}

}  // namespace
}  // namespace corvane
