#include "net/address_lookup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/wait_set.h"
#include "platform/socket.h"
#include "tests/support/held_resolver.h"

namespace corvane {
namespace {

constexpr std::uint32_t boundMs = 5000;

// Waits on the look-up's own waits until it is done; false when a wait
// timed out first.
bool waitUntilDone(const AddressLookup& lookup) {
  for (int i = 0; i < 10 && !lookup.isDone(); ++i) {
    WaitSet set(boundMs);
    lookup.addWaits(set);
    if (set.wait() != platform::WaitStatus::Ready) return false;
  }
  return lookup.isDone();
}

// Every thread taken by a hung resolver: a new name fails at once, but a
// name already in flight needs no thread and is joined.
TEST(AddressLookup, NameInFlightIsJoinedWhileEveryThreadIsTaken) {
  ASSERT_TRUE(waitForLookupThreadsToEnd(boundMs)) << "earlier look-ups";
  test::HeldResolver held({test::loopbackAddress(411)});
  std::vector<std::unique_ptr<AddressLookup>> hung;
  for (std::size_t i = 0; i < maxLookupThreads; ++i) {
    hung.push_back(std::make_unique<AddressLookup>("held" + std::to_string(i) + ".example", 411,
                                                   held.resolver()));
    EXPECT_FALSE(hung.back()->isDone());
  }
  AddressLookup refused("another.example", 411, held.resolver());
  EXPECT_TRUE(refused.isDone());
  EXPECT_TRUE(refused.takeAddresses().empty());
  WaitSet set(60000);
  refused.addWaits(set);
  EXPECT_EQ(set.timeoutMs(), 0u) << "a failed look-up ends the wait at once";

  AddressLookup joined("held0.example", 411, held.resolver());
  EXPECT_FALSE(joined.isDone());
  EXPECT_EQ(lookupThreadsAlive(), maxLookupThreads);
  held.release();
  for (const AddressLookup* lookup : {hung.front().get(), &joined}) {
    ASSERT_TRUE(waitUntilDone(*lookup));
  }
  EXPECT_EQ(joined.takeAddresses().size(), 1u);
  EXPECT_EQ(hung.front()->takeAddresses().size(), 1u) << "each attempt gets the addresses";
}

TEST(AddressLookup, ThreadIsFreeAgainOnceItsResolverReturns) {
  ASSERT_TRUE(waitForLookupThreadsToEnd(boundMs)) << "earlier look-ups";
  {
    test::HeldResolver held;
    std::vector<std::unique_ptr<AddressLookup>> gaveUp;
    for (std::size_t i = 0; i < maxLookupThreads; ++i) {
      gaveUp.push_back(std::make_unique<AddressLookup>("gone" + std::to_string(i) + ".example",
                                                       411, held.resolver()));
    }
    gaveUp.clear();  // the attempts go, their threads stay
    EXPECT_EQ(lookupThreadsAlive(), maxLookupThreads);
  }  // released, and its threads waited for
  EXPECT_EQ(lookupThreadsAlive(), 0u);
  test::HeldResolver next({test::loopbackAddress(411)});
  next.release();
  AddressLookup fresh("gone0.example", 411, next.resolver());
  ASSERT_TRUE(waitUntilDone(fresh));
  EXPECT_EQ(fresh.takeAddresses().size(), 1u) << "asked afresh, with a thread of its own";
  EXPECT_EQ(next.calls(), 1);
}

}  // namespace
}  // namespace corvane
