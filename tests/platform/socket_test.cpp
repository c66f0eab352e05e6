#include "platform/socket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/listener.h"
#include "platform/socket_probe.h"
#include "tests/support/blocking_socket.h"
#include "tests/support/loopback_peer.h"

namespace corvane {
namespace {

using platform::ConnectState;
using platform::Socket;
using platform::SocketProbe;
using test::LoopbackPeer;

constexpr std::uint32_t boundMs = LoopbackPeer::defaultTimeoutMs;

platform::SocketAddress loopback(std::uint16_t port) {
  platform::SocketAddress address;
  platform::numericAddress("127.0.0.1", port, address);
  return address;
}

// Small writes of a client socket leave at once; an accepted socket, which
// nothing of ours sets, shows the query reads the socket's real option.
TEST(Socket, ClientSocketsSendSmallWritesWithoutWaiting) {
  platform::Listener listener = platform::Listener::listenLoopback();
  ASSERT_TRUE(listener.isValid());
  Socket started = Socket::startConnect(loopback(listener.port()));
  ASSERT_TRUE(started.isValid());
  EXPECT_TRUE(SocketProbe::noDelay(started)) << "from the start of the connect";
  ASSERT_EQ(test::waitForConnect(started, boundMs), platform::WaitStatus::Ready);
  ASSERT_EQ(started.connectState(), ConnectState::Connected);
  EXPECT_TRUE(SocketProbe::noDelay(started)) << "once connected";
  Socket accepted = listener.accept(boundMs);
  ASSERT_TRUE(accepted.isValid());
  EXPECT_FALSE(SocketProbe::noDelay(accepted));
  EXPECT_FALSE(SocketProbe::noDelay(Socket()));
}

// Some systems refuse a loopback connect at once, others only once it has
// been waited for: either way the cause is known.
TEST(Socket, RefusedConnectEndsTheWaitAndStaysFailedAsRefused) {
  std::uint16_t freePort;
  {
    LoopbackPeer gone;
    freePort = gone.port();
  }
  Socket socket = Socket::startConnect(loopback(freePort));
  if (socket.isValid()) {
    EXPECT_EQ(socket.connectFailure(), platform::ConnectFailure::None) << "not failed yet";
    EXPECT_EQ(test::waitForConnect(socket, boundMs), platform::WaitStatus::Ready);
    EXPECT_EQ(socket.connectState(), ConnectState::Failed);
    EXPECT_EQ(socket.connectState(), ConnectState::Failed) << "asked again";
  }
  EXPECT_EQ(socket.connectFailure(), platform::ConnectFailure::Refused);
  Socket moved = std::move(socket);
  moved.close();
  EXPECT_EQ(moved.connectFailure(), platform::ConnectFailure::Refused) << "kept through a move and a close";
}

TEST(Socket, ConnectThatSucceededOrNeverStartedHasNoFailure) {
  platform::Listener listener = platform::Listener::listenLoopback();
  ASSERT_TRUE(listener.isValid());
  Socket started = Socket::startConnect(loopback(listener.port()));
  ASSERT_EQ(test::waitForConnect(started, boundMs), platform::WaitStatus::Ready);
  ASSERT_EQ(started.connectState(), ConnectState::Connected);
  EXPECT_EQ(started.connectFailure(), platform::ConnectFailure::None);
  EXPECT_EQ(Socket().connectFailure(), platform::ConnectFailure::None);
  const Socket noAddress = Socket::startConnect(platform::SocketAddress{});
  EXPECT_FALSE(noAddress.isValid());
  EXPECT_EQ(noAddress.connectFailure(), platform::ConnectFailure::Other);
}

// Urgent data is never read here: a wait for reading on a connected socket
// must not report it, or one urgent byte would make every later wait ready
// at once. Only a time-out can show that nothing is ready, so it is short.
TEST(Socket, UrgentByteDoesNotMakeAConnectedSocketReady) {
  platform::Listener listener = platform::Listener::listenLoopback();
  ASSERT_TRUE(listener.isValid());
  Socket client = test::connectTcp("127.0.0.1", listener.port());
  Socket server = listener.accept(boundMs);
  ASSERT_TRUE(client.isValid() && server.isValid());
  ASSERT_EQ(SocketProbe::sendUrgent(server, '!').status, platform::IoStatus::Done);
  ASSERT_EQ(server.send("x", 1).status, platform::IoStatus::Done);
  ASSERT_EQ(test::waitForSocket(client, false, boundMs), platform::WaitStatus::Ready)
      << "the stream's byte";
  std::string stream;
  char buffer[16];
  for (platform::IoResult r = client.receive(buffer, sizeof buffer);
       r.status == platform::IoStatus::Done; r = client.receive(buffer, sizeof buffer)) {
    stream.append(buffer, r.count);
  }
  EXPECT_EQ(stream.back(), 'x');
  const platform::SocketWait entry{&client, true, false, false};
  EXPECT_EQ(platform::waitForSockets(&entry, 1, 200), platform::WaitStatus::TimedOut);
}

}  // namespace
}  // namespace corvane
