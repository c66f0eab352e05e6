#include "net/tcp_connection.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "net/wait_set.h"
#include "platform/tick.h"
#include "tests/support/fake_channel.h"
#include "tests/support/hanging_port.h"
#include "tests/support/loopback_peer.h"

namespace corvane {
namespace {

using test::LoopbackPeer;

// Receives until `wanted` bytes were taken in total or the connection closed.
std::string drain(TcpConnection& connection, std::size_t wanted) {
  std::string all;
  for (int guard = 0; guard < 10000 && all.size() < wanted && connection.isOpen(); ++guard) {
    connection.wait(LoopbackPeer::defaultTimeoutMs);
    connection.receive();
    const std::string piece = connection.takeReceived();
    EXPECT_LE(piece.size(), TcpConnection::receiveChunk);
    all += piece;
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

TEST(TcpConnection, PeerThatClosesAtOnceIsClosedAfterOpen) {
  auto channel = std::make_unique<test::FakeChannel>();
  channel->closeAfterFed();
  TcpConnection connection(std::move(channel));
  EXPECT_FALSE(connection.isOpen());
}

TEST(TcpConnection, BytesReceivedBeforePeerClosedAreStillTaken) {
  LoopbackPeer peer;
  TcpConnection connection("127.0.0.1", peer.port(), platform::tickCount);
  ASSERT_TRUE(peer.accept());
  ASSERT_TRUE(peer.send("bye|"));
  peer.closeClient();
  std::string bytes;
  for (int i = 0; i < 100 && connection.isOpen(); ++i) {
    connection.wait(LoopbackPeer::defaultTimeoutMs);
    connection.receive();
  }
  EXPECT_FALSE(connection.isOpen());
  EXPECT_EQ(connection.takeReceived(), "bye|");
}

TEST(TcpConnection, TakeStopsAtZeroByteAndDropsTheRest) {
  LoopbackPeer peer;
  TcpConnection connection("127.0.0.1", peer.port(), platform::tickCount);
  ASSERT_TRUE(peer.accept());
  ASSERT_TRUE(peer.send(std::string("ab\0cd", 5)));
  connection.wait(LoopbackPeer::defaultTimeoutMs);
  connection.receive();
  EXPECT_EQ(connection.takeReceived(), "ab");
  EXPECT_EQ(connection.takeReceived(), "");
}

TEST(TcpConnection, ReceiveIntoHandsOverKeptBytesFirstThenReadsStraightIntoTheBuffer) {
  test::FakeChannel* channel = nullptr;
  auto connection = test::fakeConnection(channel);
  channel->feed(std::string("kept\0z", 6));
  connection->receive();  // kept in the connection, not yet taken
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
  EXPECT_EQ(connection->takeReceived(), "");
}

// An owner that receives more often than it takes (the hub client reads
// after every send) holds a bounded amount; the rest waits in the stream and
// follows in order once taken.
TEST(TcpConnection, HoldsAtMostMaxReceivedUntilTaken) {
  test::FakeChannel* channel = nullptr;
  std::unique_ptr<TcpConnection> connection = test::fakeConnection(channel);
  std::string stream;
  for (std::size_t i = 0; stream.size() < 3 * TcpConnection::maxReceived; ++i) {
    stream.push_back(static_cast<char>('a' + i % 26));
  }
  for (std::size_t at = 0; at < stream.size(); at += 1000) channel->feed(stream.substr(at, 1000));
  channel->closeAfterFed();

  std::string taken;
  for (int round = 0; round < 100 && connection->isOpen(); ++round) {
    for (int i = 0; i < 1000; ++i) connection->receive();
    const std::string piece = connection->takeReceived();
    EXPECT_LE(piece.size(), TcpConnection::maxReceived);
    taken += piece;
  }
  taken += connection->takeReceived();
  EXPECT_FALSE(connection->isOpen());
  EXPECT_EQ(taken, stream);
}

TEST(TcpConnection, ClosedOrNeverOpenedConnectionDoesNothing) {
  TcpConnection never(std::unique_ptr<ByteChannel>{});
  EXPECT_FALSE(never.isOpen());
  never.sendText("x");
  never.receive();
  never.flush();
  EXPECT_EQ(never.takeReceived(), "");
  EXPECT_EQ(never.wait(10), WaitStatus::Failed);
  never.close();
}

// Moves a connect on until it has finished, at most about 5 s.
void finishConnect(TcpConnection& connection) {
  for (int i = 0; i < 500 && connection.isConnecting(); ++i) {
    connection.wait(10);
    connection.receive();
  }
}

TEST(TcpConnection, UnresolvableOrRefusedHostClosesOnceTheConnectHasRun) {
  int freePort;
  {
    LoopbackPeer gone;
    freePort = gone.port();
  }
  const Resolver nothing = [](const std::string&, std::uint16_t) {
    return std::vector<platform::SocketAddress>();
  };
  TcpConnection unresolved("no-such-host.invalid", 411, platform::tickCount, nothing);
  TcpConnection refused("127.0.0.1", freePort, platform::tickCount);
  for (TcpConnection* connection : {&unresolved, &refused}) {
    connection->sendText("queued");
    finishConnect(*connection);
    EXPECT_FALSE(connection->isConnecting());
    EXPECT_FALSE(connection->isOpen());
  }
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
  connection.receive();
  EXPECT_TRUE(connection.isConnecting());
  now += 1;
  connection.flush();
  EXPECT_FALSE(connection.isOpen());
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
    connection.wait(10);
    connection.receive();
  }
  EXPECT_TRUE(connection.isConnecting()) << "still looking up, and the caller goes on";
  answer.set_value();
  finishConnect(connection);
  EXPECT_TRUE(connection.isOpen());
  ASSERT_TRUE(peer.accept());
  EXPECT_TRUE(peer.receiveUntil("hello|"));
  EXPECT_EQ(asked, std::vector<std::string>{"hub.example"});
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
  WaitStatus wait(bool, std::uint32_t) override { return WaitStatus::Ready; }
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
    connection.receive();
  }
  EXPECT_FALSE(connection.isOpen());
}

}  // namespace
}  // namespace corvane
