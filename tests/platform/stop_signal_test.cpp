// Stop requests in the program's own process, on every system: they end
// the socket wait in progress, and one that came before a wait ends that
// wait at once.

#include "platform/stop_signal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "net/wait_set.h"
#include "platform/socket.h"
#include "platform/tick.h"
#include "tests/support/blocking_socket.h"
#include "tests/support/loopback_peer.h"

namespace corvane {
namespace {

// Far beyond what a wait that is cut short takes, and short of the test's
// own time-out.
constexpr std::uint32_t longWaitMs = 10000;

TEST(StopRequests, ARequestEndsTheWaitInProgressOrTheNextOne) {
  ASSERT_TRUE(platform::watchStopRequests());
  // A connected socket that stays silent, so only the request can end the
  // wait early.
  test::LoopbackPeer peer;
  platform::Socket client = test::connectTcp("127.0.0.1", peer.port());
  ASSERT_TRUE(client.isValid());
  ASSERT_TRUE(peer.accept());
  for (const bool fromAnotherThread : {false, true}) {
    SCOPED_TRACE(fromAnotherThread ? "from another thread, as the console's handler makes it"
                                   : "before the wait");
    std::thread other;
    if (fromAnotherThread) {
      other = std::thread([] { platform::requestStop(); });
    } else {
      platform::requestStop();
    }
    WaitSet set(longWaitMs);
    set.addSocket(&client, true, false);
    const std::uint32_t start = platform::tickCount();
    EXPECT_EQ(set.wait(), platform::WaitStatus::TimedOut);
    EXPECT_LT(elapsedMs(start, platform::tickCount()), longWaitMs / 2);
    EXPECT_TRUE(platform::stopRequested());
    if (other.joinable()) other.join();
  }
}

}  // namespace
}  // namespace corvane
