#include "net/tcp_connection.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_channel.h"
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
  TcpConnection connection("127.0.0.1", peer.port());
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
  TcpConnection connection("127.0.0.1", peer.port());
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
  TcpConnection connection("127.0.0.1", peer.port());
  ASSERT_TRUE(peer.accept());
  ASSERT_TRUE(peer.send(std::string("ab\0cd", 5)));
  connection.wait(LoopbackPeer::defaultTimeoutMs);
  connection.receive();
  EXPECT_EQ(connection.takeReceived(), "ab");
  EXPECT_EQ(connection.takeReceived(), "");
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

TEST(TcpConnection, UnresolvableOrRefusedHostIsNotOpen) {
  EXPECT_FALSE(TcpConnection("no-such-host.invalid", 411).isOpen());
  int freePort;
  {
    LoopbackPeer gone;
    freePort = gone.port();
  }
  EXPECT_FALSE(TcpConnection("127.0.0.1", freePort).isOpen());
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
  TcpConnection connection("127.0.0.1", peer.port());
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
