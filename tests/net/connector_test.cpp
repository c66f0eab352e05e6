#include "net/connector.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <string>
#include <vector>

#include "net/wait_set.h"
#include "platform/socket.h"
#include "tests/support/hanging_port.h"
#include "tests/support/held_resolver.h"
#include "tests/support/loopback_peer.h"

namespace corvane {
namespace {

using test::LoopbackPeer;
using test::loopbackAddress;

// A loopback port nobody listens on: a connect to it is refused.
std::uint16_t refusingPort() {
  LoopbackPeer gone;
  return gone.port();
}

// Moves `connector` on at the fixed moment `now`, waiting on its sockets,
// until the race is decided or a wait times out.
platform::ConnectState raceAt(Connector& connector, std::uint32_t now) {
  platform::ConnectState state = connector.moveOn(now);
  for (int i = 0; i < 20 && state == platform::ConnectState::InProgress; ++i) {
    WaitSet set(LoopbackPeer::defaultTimeoutMs);
    connector.addWaits(set, now);
    if (set.wait() != platform::WaitStatus::Ready) break;
    state = connector.moveOn(now);
  }
  return state;
}

TEST(Connector, RefusedAddressGivesItsTurnToTheNextAtOnce) {
  LoopbackPeer peer;
  Connector connector({loopbackAddress(refusingPort()), loopbackAddress(peer.port())}, 500);
  ASSERT_EQ(raceAt(connector, 500), platform::ConnectState::Connected)
      << "connected with no time passing";
  platform::Socket socket = connector.takeConnected();
  EXPECT_TRUE(socket.isValid());
  EXPECT_TRUE(peer.accept());
  WaitSet set(60000);
  connector.addWaits(set, 500);
  EXPECT_EQ(set.socketCount(), 0u) << "nothing left racing once one has won";
  EXPECT_EQ(set.timeoutMs(), 60000u);
}

// While the first attempt hangs, a second that fails hands its turn on at
// once instead of after another attempt delay, whether the peer refused it
// or it could not even start.
TEST(Connector, FailureBesideAHangingAttemptStartsTheNextAtOnce) {
  test::HangingPort hanging;
  ASSERT_TRUE(hanging.isValid());
  LoopbackPeer peer;
  const struct {
    const char* name;
    platform::SocketAddress failing;
  } rows[] = {
      {"refused by the peer", loopbackAddress(refusingPort())},
      {"not started at all", platform::SocketAddress{}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Connector connector(
        {loopbackAddress(hanging.port()), row.failing, loopbackAddress(peer.port())}, 0);
    EXPECT_EQ(connector.moveOn(Connector::attemptDelayMs - 1), platform::ConnectState::InProgress);
    EXPECT_EQ(raceAt(connector, Connector::attemptDelayMs), platform::ConnectState::Connected);
    EXPECT_TRUE(peer.accept());
  }
}

// The second address is started, at its due moment, just before the first
// is seen connected: the second has then got through too, and must go.
TEST(Connector, WinnerClosesTheAttemptsThatLost) {
  LoopbackPeer first;
  LoopbackPeer second;
  Connector connector({loopbackAddress(first.port()), loopbackAddress(second.port())}, 0);
  ASSERT_EQ(connector.moveOn(Connector::attemptDelayMs), platform::ConnectState::Connected);
  ASSERT_TRUE(second.accept()) << "the second attempt reached its peer";
  EXPECT_TRUE(second.waitForClose()) << "the attempt that lost is still open";
  EXPECT_TRUE(first.accept());
}

// A name with many addresses that never answer must not outgrow the one
// wait: no more than the cap race at once, however long it goes on.
TEST(Connector, RacesAtMostTheCapAtOnce) {
  test::HangingPort hanging;
  ASSERT_TRUE(hanging.isValid());
  const std::vector<platform::SocketAddress> addresses(Connector::maxAttemptsAtOnce + 4,
                                                        loopbackAddress(hanging.port()));
  Connector connector(addresses, 0);
  for (std::uint32_t step = 0; step <= addresses.size(); ++step) {
    const std::uint32_t now = step * Connector::attemptDelayMs;
    ASSERT_EQ(connector.moveOn(now), platform::ConnectState::InProgress);
    WaitSet set(60000);
    connector.addWaits(set, now);
    EXPECT_EQ(set.socketCount(), std::min<std::size_t>(step + 1, Connector::maxAttemptsAtOnce));
  }
}

// The cause reported is the most telling of the attempts', in whichever
// order they failed.
TEST(Connector, FailsOnceEveryAddressHasFailedWithTheMostTellingCause) {
  using platform::ConnectFailure;
  const struct {
    const char* name;
    std::vector<platform::SocketAddress> addresses;
    ConnectFailure failure;
  } rows[] = {
      {"no address", {}, ConnectFailure::NoSuchHost},
      {"an address with no bytes", {platform::SocketAddress{}}, ConnectFailure::Other},
      {"two refusing ports",
       {loopbackAddress(refusingPort()), loopbackAddress(refusingPort())},
       ConnectFailure::Refused},
      {"no bytes, then a refusing port",
       {platform::SocketAddress{}, loopbackAddress(refusingPort())},
       ConnectFailure::Refused},
      {"a refusing port, then no bytes",
       {loopbackAddress(refusingPort()), platform::SocketAddress{}},
       ConnectFailure::Refused},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Connector connector(row.addresses, 0);
    EXPECT_EQ(raceAt(connector, 0), platform::ConnectState::Failed);
    EXPECT_FALSE(connector.takeConnected().isValid());
    EXPECT_EQ(connector.failure(), row.failure);
  }
}

// Families are given by '4' and '6'; the expected order by the indexes of
// the addresses given.
TEST(InterleaveFamilies, AlternatesFamiliesFromTheFirstAndKeepsTheOrderWithinEach) {
  const struct {
    std::string families;
    std::vector<int> expected;
  } rows[] = {
      {"", {}},
      {"4", {0}},
      {"444", {0, 1, 2}},
      {"664", {0, 2, 1}},
      {"466", {0, 1, 2}},
      {"66644", {0, 3, 1, 4, 2}},
      {"4466", {0, 2, 1, 3}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.families);
    std::vector<platform::SocketAddress> given;
    for (std::size_t i = 0; i < row.families.size(); ++i) {
      platform::SocketAddress address;
      // The port tells the addresses apart.
      const auto port = static_cast<std::uint16_t>(1000 + i);
      ASSERT_TRUE(platform::numericAddress(row.families[i] == '6' ? "::1" : "127.0.0.1", port,
                                           address));
      given.push_back(address);
    }
    std::vector<int> order;
    for (const platform::SocketAddress& address : interleaveFamilies(given)) {
      for (std::size_t i = 0; i < given.size(); ++i) {
        if (given[i].length == address.length && given[i].bytes == address.bytes) {
          order.push_back(static_cast<int>(i));
        }
      }
    }
    EXPECT_EQ(order, row.expected);
  }
}

}  // namespace
}  // namespace corvane
