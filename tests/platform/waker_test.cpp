#include "platform/waker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "platform/socket.h"

namespace corvane {
namespace {

using platform::WaitStatus;

// Far beyond what a wait that is ended takes, and short of the test's own
// time-out: a wait that runs this long was not ended.
constexpr std::uint32_t longWaitMs = 10000;

WaitStatus waitOn(const platform::Waker& waker, std::uint32_t timeoutMs) {
  const platform::SocketWait entry{&waker.socket(), true, false, false};
  return platform::waitForSockets(&entry, 1, timeoutMs);
}

TEST(Waker, WakeFromAnotherThreadEndsTheWait) {
  platform::Waker waker;
  ASSERT_TRUE(waker.isValid());
  std::thread other([&] { waker.wake(); });
  EXPECT_EQ(waitOn(waker, longWaitMs), WaitStatus::Ready);
  other.join();
}

TEST(Waker, DrainTakesEveryWakeSoFarAndTheNextWakesAgain) {
  platform::Waker waker;
  ASSERT_TRUE(waker.isValid());
  EXPECT_EQ(waitOn(waker, 0), WaitStatus::TimedOut) << "not woken yet";
  for (int i = 0; i < 3; ++i) waker.wake();
  EXPECT_EQ(waitOn(waker, 0), WaitStatus::Ready);
  waker.drain();
  EXPECT_EQ(waitOn(waker, 0), WaitStatus::TimedOut) << "every wake was taken";
  waker.wake();
  EXPECT_EQ(waitOn(waker, longWaitMs), WaitStatus::Ready);
}

}  // namespace
}  // namespace corvane
