#include "net/tcp_connection.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/address_lookup.h"
#include "net/connector.h"
#include "net/wait_set.h"
#include "platform/tick.h"
#include "tests/support/blocking_socket.h"
#include "tests/support/connection_wait.h"
#include "tests/support/fake_channel.h"
#include "tests/support/hanging_port.h"
#include "tests/support/held_resolver.h"
#include "tests/support/loopback_peer.h"

namespace corvane {
namespace {

using test::LoopbackPeer;

// One `receiveInto` of at most 4 KiB, as a text.
std::string readOnce(TcpConnection& connection) {
  char buffer[4096];
  return std::string(buffer, connection.receiveInto(buffer, sizeof buffer));
}

// Reads until `wanted` bytes were read in total or the connection closed.
std::string drain(TcpConnection& connection, std::size_t wanted) {
  std::string all;
  for (int guard = 0; guard < 10000 && all.size() < wanted && connection.isOpen(); ++guard) {
    test::waitForTraffic(connection, LoopbackPeer::defaultTimeoutMs);
    all += readOnce(connection);
  }
  return all;
}

TEST(TcpConnection, DrainsBurstInOrderOverSeveralReceives) {
  LoopbackPeer peer;
  TcpConnection connection("127.0.0.1", peer.port(), platform::tickCount);
  ASSERT_TRUE(peer.accept());
  std::string burst;
  for (int i = 0; i < 10000; ++i) burst.push_back(static_cast<char>('a' + i % 26));
  ASSERT_TRUE(peer.send(burst));
  EXPECT_EQ(drain(connection, burst.size()), burst);
  EXPECT_TRUE(connection.isOpen());
}

TEST(TcpConnection, PeerThatClosesAtOnceIsClosedByTheFirstRead) {
  auto channel = std::make_unique<test::FakeChannel>();
  channel->closeAfterFed();
  TcpConnection connection(std::move(channel));
  EXPECT_TRUE(connection.isOpen()) << "nothing is read before the owner reads";
  EXPECT_EQ(readOnce(connection), "");
  EXPECT_FALSE(connection.isOpen());
}

TEST(TcpConnection, BytesReceivedBeforePeerClosedAreStillRead) {
  LoopbackPeer peer;
  TcpConnection connection("127.0.0.1", peer.port(), platform::tickCount);
  ASSERT_TRUE(peer.accept());
  ASSERT_TRUE(peer.send("bye|"));
  peer.closeClient();
  std::string bytes;
  for (int i = 0; i < 100 && connection.isOpen(); ++i) {
    test::waitForTraffic(connection, LoopbackPeer::defaultTimeoutMs);
    bytes += readOnce(connection);
  }
  EXPECT_FALSE(connection.isOpen());
  EXPECT_EQ(bytes, "bye|");
}

// The hub's bytes reach its framing whole: a zero byte is the hub layer's
// to deal with, and nothing after it may be lost here.
TEST(TcpConnection, ReceiveIntoReadsAtMostTheCapacityZeroBytesIncluded) {
  test::FakeChannel* channel = nullptr;
  auto connection = test::fakeConnection(channel);
  channel->feed(std::string("kept\0z", 6));
  channel->feed("0123456789");
  channel->closeAfterFed();
  char buffer[8];
  std::vector<std::string> reads;
  for (std::size_t n; (n = connection->receiveInto(buffer, sizeof buffer)) > 0;) {
    reads.emplace_back(buffer, n);
  }
  EXPECT_EQ(reads, (std::vector<std::string>{std::string("kept\0z", 6), "01234567", "89"}))
      << "zero bytes included, each read at most the capacity";
  EXPECT_FALSE(connection->isOpen()) << "the read that found the close closed it";
  EXPECT_EQ(connection->receiveInto(buffer, sizeof buffer), 0u);
}

TEST(TcpConnection, ClosedOrNeverOpenedConnectionDoesNothing) {
  TcpConnection never(std::unique_ptr<ByteChannel>{});
  EXPECT_FALSE(never.isOpen());
  never.sendText("x");
  never.flush();
  EXPECT_EQ(readOnce(never), "");
  never.close();
}

// Moves a connect on until it has finished, at most about 5 s.
void finishConnect(TcpConnection& connection) {
  for (int i = 0; i < 500 && connection.isConnecting(); ++i) {
    test::waitForTraffic(connection, 10);
    connection.flush();
  }
}

// A read with no room reads nothing from a socket, which is how the peer's
// close looks: it must not be taken for one.
TEST(TcpConnection, ReadWithNoRoomLeavesTheBytesInTheStreamAndStaysOpen) {
  LoopbackPeer peer;
  TcpConnection connection("127.0.0.1", peer.port(), platform::tickCount);
  finishConnect(connection);
  ASSERT_TRUE(peer.accept());
  ASSERT_TRUE(peer.send("more|"));
  ASSERT_EQ(test::waitForTraffic(connection, LoopbackPeer::defaultTimeoutMs),
            platform::WaitStatus::Ready);
  char unused[1];
  EXPECT_EQ(connection.receiveInto(unused, 0), 0u);
  EXPECT_TRUE(connection.isOpen());
  EXPECT_EQ(drain(connection, 5), "more|");
  EXPECT_TRUE(connection.isOpen());
}

// A loopback port nobody listens on: a connect to it is refused.
std::uint16_t refusingPort() {
  LoopbackPeer gone;
  return gone.port();
}

// A resolver stand-in that answers `answer` at once.
Resolver answering(std::vector<platform::SocketAddress> answer) {
  return [answer](const std::string&, std::uint16_t) { return answer; };
}

TEST(TcpConnection, FailedConnectClosesOnceItHasRunAndSaysWhy) {
  const std::uint16_t refusing = refusingPort();
  const struct {
    const char* what;
    std::string host;
    Resolver resolver;
    platform::ConnectFailure failure;
  } rows[] = {
      {"a literal address nobody listens on", "127.0.0.1", platform::resolveHost,
       platform::ConnectFailure::Refused},
      {"a name whose address nobody listens on", "refusing.example",
       answering({test::loopbackAddress(refusing)}), platform::ConnectFailure::Refused},
      {"a name the resolver finds no address for", "no-such-host.invalid", answering({}),
       platform::ConnectFailure::NoSuchHost},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TcpConnection connection(row.host, refusing, platform::tickCount, row.resolver);
    if (connection.isConnecting()) {
      EXPECT_EQ(connection.connectFailure(), platform::ConnectFailure::None) << "not failed yet";
    }
    connection.sendText("queued");
    finishConnect(connection);
    EXPECT_FALSE(connection.isConnecting());
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(connection.connectFailure(), row.failure);
  }
}

// Only a connect that failed has a cause: not one that was made and closed
// later, nor one its owner gave up.
TEST(TcpConnection, ConnectionThatConnectedOrWasAbandonedHasNoFailure) {
  LoopbackPeer peer;
  TcpConnection connected("127.0.0.1", peer.port(), platform::tickCount);
  finishConnect(connected);
  ASSERT_TRUE(peer.accept());
  peer.closeClient();
  for (int i = 0; i < 100 && connected.isOpen(); ++i) {
    test::waitForTraffic(connected, LoopbackPeer::defaultTimeoutMs);
    readOnce(connected);
  }
  EXPECT_FALSE(connected.isOpen());
  EXPECT_EQ(connected.connectFailure(), platform::ConnectFailure::None);

  test::HeldResolver held;
  TcpConnection abandoned("held.example", 411, platform::tickCount, held.resolver());
  ASSERT_TRUE(abandoned.isConnecting());
  abandoned.close();
  EXPECT_EQ(abandoned.connectFailure(), platform::ConnectFailure::None);
}

TEST(TcpConnection, ConnectThatHangsClosesAfterTheBoundAndNeverBlocks) {
  test::HangingPort hanging;
  ASSERT_TRUE(hanging.isValid());
  std::uint32_t now = 5000;
  TcpConnection connection(hanging.host(), hanging.port(), [&] { return now; });
  WaitSet set(60000);
  connection.addWaits(set);
  EXPECT_EQ(set.socketCount(), 1u) << "the connect's socket, for writing";
  EXPECT_EQ(set.timeoutMs(), TcpConnection::connectTimeoutMs);
  now += TcpConnection::connectTimeoutMs - 1;
  readOnce(connection);
  EXPECT_TRUE(connection.isConnecting());
  EXPECT_EQ(connection.connectFailure(), platform::ConnectFailure::None);
  now += 1;
  connection.flush();
  EXPECT_FALSE(connection.isOpen());
  EXPECT_EQ(connection.connectFailure(), platform::ConnectFailure::TimedOut);
}

// One address refused, the other never answered: the refusal tells the user
// more than the bound does, whichever came last.
TEST(TcpConnection, RefusalBesideAHangingAddressIsReportedOverTheTimeOut) {
  test::HangingPort hanging;
  ASSERT_TRUE(hanging.isValid());
  const std::uint32_t start = 3000;
  std::uint32_t now = start;
  TcpConnection connection(
      "half.example", 411, [&] { return now; },
      answering({test::loopbackAddress(hanging.port()), test::loopbackAddress(refusingPort())}));
  ASSERT_TRUE(waitForLookupThreadsToEnd(LoopbackPeer::defaultTimeoutMs));
  readOnce(connection);  // the first address is tried
  now += Connector::attemptDelayMs;
  readOnce(connection);  // and the second beside it
  // Until the refusal is seen, two attempts race.
  for (int i = 0; i < 20; ++i) {
    WaitSet set(LoopbackPeer::defaultTimeoutMs);
    connection.addWaits(set);
    if (set.socketCount() == 1) break;
    ASSERT_EQ(set.wait(), platform::WaitStatus::Ready);
    readOnce(connection);
  }
  ASSERT_TRUE(connection.isConnecting()) << "the first address still hangs";
  now = start + TcpConnection::connectTimeoutMs;
  readOnce(connection);
  EXPECT_FALSE(connection.isOpen());
  EXPECT_EQ(connection.connectFailure(), platform::ConnectFailure::Refused);
}

TEST(TcpConnection, SlowLookUpDoesNotHoldTheCallerAndTriesEveryAddressInOrder) {
  LoopbackPeer peer;
  int freePort;
  {
    LoopbackPeer gone;
    freePort = gone.port();
  }
  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();
  std::vector<std::string> asked;
  // The first address refuses, the second is the peer.
  const Resolver slow = [&, answered](const std::string& host, std::uint16_t) {
    answered.wait();
    std::vector<platform::SocketAddress> found(2);
    platform::numericAddress("127.0.0.1", static_cast<std::uint16_t>(freePort), found[0]);
    platform::numericAddress("127.0.0.1", peer.port(), found[1]);
    asked.push_back(host);
    return found;
  };
  TcpConnection connection("hub.example", 411, platform::tickCount, slow);
  connection.sendText("hello|");
  for (int i = 0; i < 5; ++i) {
    test::waitForTraffic(connection, 10);
    readOnce(connection);
  }
  EXPECT_TRUE(connection.isConnecting()) << "still looking up, and the caller goes on";
  answer.set_value();
  finishConnect(connection);
  EXPECT_TRUE(connection.isOpen());
  ASSERT_TRUE(peer.accept());
  EXPECT_TRUE(peer.receiveUntil("hello|"));
  EXPECT_EQ(asked, std::vector<std::string>{"hub.example"});
}

// A host whose first address drops packets (a broken IPv6 route) and whose
// second works: the second is tried beside the first after the attempt
// delay, not after the whole bound, and connects with no more time passing.
TEST(TcpConnection, DeadFirstAddressGivesWayToTheNextAfterTheAttemptDelay) {
  test::HangingPort hanging;
  ASSERT_TRUE(hanging.isValid());
  LoopbackPeer peer;
  const std::vector<platform::SocketAddress> answer{test::loopbackAddress(hanging.port()),
                                                    test::loopbackAddress(peer.port())};
  const Resolver resolver = [answer](const std::string&, std::uint16_t) { return answer; };
  const std::uint32_t start = 7000;
  std::uint32_t now = start;
  TcpConnection connection("racing.example", 411, [&] { return now; }, resolver);
  ASSERT_TRUE(waitForLookupThreadsToEnd(LoopbackPeer::defaultTimeoutMs));
  readOnce(connection);  // the look-up is done: the first address is tried

  WaitSet set(60000);
  connection.addWaits(set);
  EXPECT_EQ(set.socketCount(), 1u) << "the first attempt";
  EXPECT_EQ(set.timeoutMs(), Connector::attemptDelayMs) << "the next attempt is due then";
  now += Connector::attemptDelayMs - 1;
  readOnce(connection);
  EXPECT_FALSE(peer.accept(0)) << "the second address was tried too early";
  now += 1;
  readOnce(connection);
  for (int i = 0; i < 20 && connection.isConnecting(); ++i) {
    WaitSet moves(LoopbackPeer::defaultTimeoutMs);
    connection.addWaits(moves);
    if (moves.wait() != platform::WaitStatus::Ready) break;
    readOnce(connection);
  }
  EXPECT_TRUE(connection.isOpen());
  EXPECT_FALSE(connection.isConnecting());
  EXPECT_EQ(elapsedMs(start, now), Connector::attemptDelayMs) << "connected with no more time";
  ASSERT_TRUE(peer.accept());
  connection.sendText("hello|");
  EXPECT_TRUE(peer.receiveUntil("hello|"));
}

TEST(TcpConnection, ConnectionsToOneNameShareOneLookUp) {
  ASSERT_TRUE(waitForLookupThreadsToEnd(LoopbackPeer::defaultTimeoutMs)) << "earlier look-ups";
  LoopbackPeer peer;
  test::HeldResolver held({test::loopbackAddress(peer.port())});
  std::uint32_t now = 0;
  const Clock clock = [&] { return now; };
  TcpConnection first("shared.example", peer.port(), clock, held.resolver());
  TcpConnection second("shared.example", peer.port(), clock, held.resolver());
  EXPECT_EQ(lookupThreadsAlive(), 1u);
  held.release();
  for (TcpConnection* connection : {&first, &second}) finishConnect(*connection);
  EXPECT_TRUE(first.isOpen() && !first.isConnecting());
  EXPECT_TRUE(second.isOpen() && !second.isConnecting());
  EXPECT_EQ(held.calls(), 1);
  EXPECT_TRUE(peer.accept());
  EXPECT_TRUE(peer.accept());
}

// The loop acts on a finished look-up in the same wait: its wait ends when
// the resolver answers, not at a poll or at the connect's deadline.
TEST(TcpConnection, FinishedLookUpEndsTheWaitInProgress) {
  LoopbackPeer peer;
  test::HeldResolver held({test::loopbackAddress(peer.port())});
  const std::uint32_t now = 0;
  TcpConnection connection("wake.example", peer.port(), [&] { return now; }, held.resolver());
  WaitSet set(60000);
  connection.addWaits(set);
  ASSERT_EQ(set.timeoutMs(), TcpConnection::connectTimeoutMs) << "no poll of the look-up";
  std::thread answer([&] { held.release(); });
  EXPECT_EQ(set.wait(), platform::WaitStatus::Ready);
  answer.join();
  readOnce(connection);
  finishConnect(connection);
  EXPECT_TRUE(connection.isOpen());
  EXPECT_TRUE(peer.accept());
}

// Resolvers that never answer: each look-up keeps its thread, but no more
// threads than the bound are started, and every connection still ends
// within its own bound.
TEST(TcpConnection, ResolverThatNeverAnswersHoldsNoMoreThreadsThanTheBound) {
  ASSERT_TRUE(waitForLookupThreadsToEnd(LoopbackPeer::defaultTimeoutMs)) << "earlier look-ups";
  test::HeldResolver held;
  std::uint32_t now = 1000;
  const Clock clock = [&] { return now; };
  std::vector<std::unique_ptr<TcpConnection>> connections;
  std::size_t openAtOnce = 0;
  for (int i = 0; i < 50; ++i) {
    connections.push_back(std::make_unique<TcpConnection>(
        "stuck" + std::to_string(i) + ".example", 411, clock, held.resolver()));
    EXPECT_LE(lookupThreadsAlive(), maxLookupThreads);
    if (connections.back()->isOpen()) {
      ++openAtOnce;
    } else {
      EXPECT_EQ(connections.back()->connectFailure(), platform::ConnectFailure::HostUnreachable)
          << "no thread free: the host cannot be reached";
    }
  }
  EXPECT_EQ(lookupThreadsAlive(), maxLookupThreads);
  EXPECT_EQ(openAtOnce, maxLookupThreads) << "the others found no thread free and failed at once";
  now += TcpConnection::connectTimeoutMs - 1;
  std::size_t openBeforeTheBound = 0;
  for (const auto& connection : connections) {
    readOnce(*connection);
    if (connection->isOpen()) ++openBeforeTheBound;
  }
  EXPECT_EQ(openBeforeTheBound, maxLookupThreads);
  now += 1;
  std::size_t timedOut = 0;
  for (const auto& connection : connections) {
    readOnce(*connection);
    EXPECT_FALSE(connection->isOpen());
    if (connection->connectFailure() == platform::ConnectFailure::TimedOut) ++timedOut;
  }
  EXPECT_EQ(timedOut, maxLookupThreads) << "those still looking up when the bound came";
  EXPECT_EQ(lookupThreadsAlive(), maxLookupThreads) << "a hung resolver keeps its thread";
  TcpConnection later("stuck-later.example", 411, clock, held.resolver());
  EXPECT_FALSE(later.isOpen()) << "no thread is free until a resolver returns";
  EXPECT_EQ(later.connectFailure(), platform::ConnectFailure::HostUnreachable);
}

TEST(TcpConnection, ConnectsToIpv6Loopback) {
  LoopbackPeer peer(/*ipv6=*/true);
  if (peer.port() == 0) GTEST_SKIP() << "no IPv6 loopback on this machine";
  TcpConnection connection("::1", peer.port(), platform::tickCount);
  finishConnect(connection);
  ASSERT_TRUE(connection.isOpen());
  ASSERT_TRUE(peer.accept());
  ASSERT_TRUE(peer.send("v6|"));
  EXPECT_EQ(drain(connection, 3), "v6|");
}

// A channel that takes at most `window` bytes per send, then would block
// until `unblock` is called: a hub that reads slowly.
class ThrottledChannel final : public ByteChannel {
 public:
  explicit ThrottledChannel(std::string& sink) : sink_(sink) {}
  IoResult receive(char*, std::size_t) override { return {IoStatus::WouldBlock, 0}; }
  IoResult send(const char* data, std::size_t length) override {
    if (blocked_) return {IoStatus::WouldBlock, 0};
    const std::size_t n = length < 3 ? length : 3;
    sink_.append(data, n);
    blocked_ = true;
    return {IoStatus::Done, n};
  }
  void close() override {}
  void unblock() { blocked_ = false; }

 private:
  std::string& sink_;
  bool blocked_ = false;
};

TEST(TcpConnection, PartialAndBlockedSendsKeepTheRestInOrder) {
  std::string sink;
  auto channel = std::make_unique<ThrottledChannel>(sink);
  ThrottledChannel* raw = channel.get();
  TcpConnection connection(std::move(channel));
  connection.sendText("hello|");
  connection.sendText("world|");
  EXPECT_EQ(sink, "hel");
  EXPECT_TRUE(connection.hasPendingOutput());
  for (int i = 0; i < 10 && connection.hasPendingOutput(); ++i) {
    raw->unblock();
    connection.flush();
  }
  EXPECT_EQ(sink, "hello|world|");
  EXPECT_FALSE(connection.hasPendingOutput());
}

TEST(TcpConnection, SendToVanishedPeerClosesWithoutSignal) {
  LoopbackPeer peer;
  TcpConnection connection("127.0.0.1", peer.port(), platform::tickCount);
  ASSERT_TRUE(peer.accept());
  peer.closeClient();
  // Without protection against SIGPIPE this would end the test process.
  const std::string big(1 << 20, 'x');
  for (int i = 0; i < 50 && connection.isOpen(); ++i) {
    connection.sendText(big);
    readOnce(connection);
  }
  EXPECT_FALSE(connection.isOpen());
}

}  // namespace
}  // namespace corvane
