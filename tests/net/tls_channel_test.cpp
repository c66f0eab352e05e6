#include "net/tls_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "net/key_print.h"
#include "net/tcp_connection.h"
#include "net/wait_set.h"
#include "platform/listener.h"
#include "platform/tick.h"
#include "tests/support/blocking_socket.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/tls_test_server.h"

namespace corvane {
namespace {

using test::LoopbackPeer;
using test::TlsTestServer;
using test::TlsVersions;

// Longest any test here waits by the real clock for the connection to get
// where it should.
constexpr std::uint32_t realBoundMs = 10000;

// A key print no certificate made here has.
const std::string otherKeyPrint = "SHA256/XJ4BNP4PAHH6UQKBIDPF3LRCEOYAGYNDSYLXVHFUCD7WD4QACWWQ";

// Passes what a client and a server send each other one byte at a time, so
// that every message of the handshake arrives cut into pieces, and keeps
// what the client sent.
class ByteRelay {
 public:
  explicit ByteRelay(std::uint16_t serverPort)
      : listener_(platform::Listener::listenLoopback()), serverPort_(serverPort) {}

  std::uint16_t port() const { return listener_.port(); }

  // Accepts the client and connects to the server; false when either
  // failed within the bound.
  bool connect() {
    client_ = listener_.accept(LoopbackPeer::defaultTimeoutMs);
    if (client_.isValid()) server_ = test::connectTcp("127.0.0.1", serverPort_);
    return client_.isValid() && server_.isValid();
  }

  // Moves at most one byte each way.
  void step() {
    pass(client_, server_, toServer_, toServerLog_);
    pass(server_, client_, toClient_, toClientLog_);
  }

  void addWaits(WaitSet& set) const {
    set.addSocket(&client_, true, !toClient_.empty());
    set.addSocket(&server_, true, !toServer_.empty());
  }

  // The content types of the TLS records the client sent so far.
  std::vector<int> clientRecordTypes() const {
    std::vector<int> types;
    std::size_t at = 0;
    while (at + 5 <= toServerLog_.size()) {
      types.push_back(static_cast<unsigned char>(toServerLog_[at]));
      at += 5 + (static_cast<unsigned char>(toServerLog_[at + 3]) << 8) +
            static_cast<unsigned char>(toServerLog_[at + 4]);
    }
    return types;
  }

 private:
  static void pass(platform::Socket& from, platform::Socket& to, std::string& waiting,
                   std::string& log) {
    if (waiting.empty() && from.isValid()) {
      char byte = 0;
      const IoResult in = from.receive(&byte, 1);
      if (in.status == IoStatus::Done && in.count == 1) {
        waiting.push_back(byte);
        log.push_back(byte);
      } else if (in.status == IoStatus::Closed || in.status == IoStatus::Failed) {
        from.close();
        to.close();
      }
    }
    if (!waiting.empty() && to.isValid()) {
      const IoResult out = to.send(waiting.data(), waiting.size());
      if (out.status == IoStatus::Done) waiting.erase(0, out.count);
    }
  }

  platform::Listener listener_;
  std::uint16_t serverPort_;
  platform::Socket client_;
  platform::Socket server_;
  std::string toServer_, toClient_;
  std::string toServerLog_, toClientLog_;
};

class TlsChannelTest : public testing::Test {
 protected:
  // A TLS connection to 127.0.0.1 on `port`, on the test's fake clock.
  std::unique_ptr<TcpConnection> connectTls(std::uint16_t port, const std::string& pinned = {}) {
    return std::make_unique<TcpConnection>("127.0.0.1", port, [this] { return now_; },
                                           platform::resolveHost, tlsLayer("127.0.0.1", pinned));
  }

  // Reads (at most `capacity` bytes at a time, once per wake-up, as the
  // hub client does) and sends what waits, waiting on the connection's
  // waits and the relay's between, until `done` holds, the connection
  // closed or the real bound passed. True when `done` holds.
  template <typename Done>
  bool pumpUntil(TcpConnection& connection, Done done, ByteRelay* relay = nullptr,
                 std::size_t capacity = 4096) {
    std::vector<char> buffer(capacity);
    const std::uint32_t start = platform::tickCount();
    while (!done()) {
      if (msLeft(start, platform::tickCount(), realBoundMs) == 0) return false;
      if (!connection.isOpen() && relay == nullptr) return done();
      received_.append(buffer.data(), connection.receiveInto(buffer.data(), buffer.size()));
      connection.flush();
      if (relay != nullptr) relay->step();
      if (done()) return true;
      if (!connection.isOpen() && relay == nullptr) return false;
      WaitSet set(100);
      connection.addWaits(set);
      if (relay != nullptr) relay->addWaits(set);
      set.wait();
    }
    return true;
  }

  std::uint32_t now_ = 0;
  std::string received_;
};

TEST_F(TlsChannelTest, CarriesTextBothWaysOverTls12AndOverWhatTheServerPrefers) {
  for (TlsVersions versions : {TlsVersions::Any, TlsVersions::OnlyTls12, TlsVersions::OnlyTls13}) {
    SCOPED_TRACE(static_cast<int>(versions));
    received_.clear();
    TlsTestServer server(versions);
    // Wine's Schannel speaks no TLS 1.3: under Wine no such server is given.
    if (versions == TlsVersions::OnlyTls13 && !server.isOffered()) continue;
    ASSERT_TRUE(server.isRunning()) << server.problem();
    auto connection = connectTls(server.port());
    connection->sendText("corvane\n");  // waits for the handshake
    EXPECT_TRUE(pumpUntil(*connection, [&] { return received_.find('\n') != std::string::npos; }))
        << connection->setUpFailure();
    EXPECT_EQ(received_, "enavroc\n");
    EXPECT_TRUE(connection->isOpen());
    EXPECT_EQ(connection->peerKeyPrint(), keyPrintOf(server.certificateDer()));
    EXPECT_TRUE(connection->setUpFailure().empty());
    EXPECT_FALSE(connection->refusedPeer());
  }
}

TEST_F(TlsChannelTest, HandshakeCutIntoSingleBytesStillCompletes) {
  TlsTestServer server;
  ASSERT_TRUE(server.isRunning()) << server.problem();
  ByteRelay relay(server.port());
  auto connection = connectTls(relay.port(), keyPrintOf(server.certificateDer()));
  ASSERT_TRUE(relay.connect());
  connection->sendText("one byte at a time\n");
  EXPECT_TRUE(pumpUntil(*connection, [&] { return received_.find('\n') != std::string::npos; },
                        &relay))
      << connection->setUpFailure();
  EXPECT_EQ(received_, "emit a ta etyb eno\n");
}

TEST_F(TlsChannelTest, PinnedKeyPrintOfTheServerLetsTheConnectionThrough) {
  TlsTestServer server;
  ASSERT_TRUE(server.isRunning()) << server.problem();
  const std::string print = keyPrintOf(server.certificateDer());
  std::string lowered = print;
  std::transform(lowered.begin() + keyPrintPrefix.size(), lowered.end(),
                 lowered.begin() + keyPrintPrefix.size(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  for (const std::string& pinned : {print, lowered}) {
    SCOPED_TRACE(pinned);
    received_.clear();
    auto connection = connectTls(server.port(), pinned);
    connection->sendText("ab\n");
    EXPECT_TRUE(pumpUntil(*connection, [&] { return received_ == "ba\n"; }))
        << connection->setUpFailure() << received_;
    EXPECT_FALSE(connection->refusedPeer());
  }
}

TEST_F(TlsChannelTest, OtherKeyPrintIsRefusedBeforeAnythingIsSent) {
  // Over TLS 1.2 the client's application data travels in records of its
  // own type (23), which the relay sees.
  TlsTestServer server(TlsVersions::OnlyTls12);
  ASSERT_TRUE(server.isRunning()) << server.problem();
  for (const std::string& pinned : {otherKeyPrint, std::string("no key print")}) {
    SCOPED_TRACE(pinned);
    ByteRelay relay(server.port());
    auto connection = connectTls(relay.port(), pinned);
    ASSERT_TRUE(relay.connect());
    connection->sendText("password\n");
    EXPECT_TRUE(pumpUntil(*connection, [&] { return !connection->isOpen(); }, &relay));
    EXPECT_TRUE(connection->refusedPeer());
    EXPECT_TRUE(connection->setUpFailure().empty());
    EXPECT_EQ(connection->connectFailure(), platform::ConnectFailure::None);
    EXPECT_EQ(connection->peerKeyPrint(), keyPrintOf(server.certificateDer()));
    const std::vector<int> types = relay.clientRecordTypes();
    EXPECT_FALSE(types.empty());
    EXPECT_EQ(std::count(types.begin(), types.end(), 23), 0);
  }
}

TEST_F(TlsChannelTest, ServerThatClosesDuringTheHandshakeFailsWithWhy) {
  // The whole first message read, or a record begun and never ended.
  for (const std::string& lastWords : {std::string(), std::string("\x16\x03\x03\x00\x40", 5)}) {
    SCOPED_TRACE(lastWords.size());
    LoopbackPeer peer;
    auto connection = connectTls(peer.port());
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(pumpUntil(*connection, [&] {
      peer.receiveSome(0);
      return !peer.received().empty();
    }));
    if (!lastWords.empty()) {
      ASSERT_TRUE(peer.send(lastWords));
    }
    peer.receiveSome(50);
    peer.closeClient();
    EXPECT_TRUE(pumpUntil(*connection, [&] { return !connection->isOpen(); }));
    EXPECT_EQ(connection->setUpFailure(), "the server closed the connection during the handshake");
    EXPECT_EQ(connection->connectFailure(), platform::ConnectFailure::None);
    EXPECT_TRUE(connection->peerKeyPrint().empty());
  }
}

TEST_F(TlsChannelTest, ServerThatSpeaksNoTlsFailsWithWhy) {
  for (const char* greeting : {"$Lock EXTENDEDPROTOCOLABCABCABCABCABCABC Pk=hub|",
                               "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n"}) {
    SCOPED_TRACE(greeting);
    LoopbackPeer peer;
    auto connection = connectTls(peer.port());
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(peer.send(greeting));
    EXPECT_TRUE(pumpUntil(*connection, [&] { return !connection->isOpen(); }));
    EXPECT_EQ(connection->setUpFailure(), "the server does not speak TLS");
    EXPECT_FALSE(connection->refusedPeer());
  }
}

TEST_F(TlsChannelTest, HandshakeNobodyAnswersEndsAtTheConnectBound) {
  LoopbackPeer peer;
  auto connection = connectTls(peer.port());
  ASSERT_TRUE(peer.accept());
  ASSERT_TRUE(pumpUntil(*connection, [&] {
    peer.receiveSome(0);
    return !peer.received().empty();
  }));
  now_ = TcpConnection::connectTimeoutMs - 1;
  connection->flush();
  EXPECT_TRUE(connection->isOpen());
  EXPECT_TRUE(connection->isConnecting());
  WaitSet set(realBoundMs);
  connection->addWaits(set);
  EXPECT_EQ(set.timeoutMs(), 1u);
  now_ = TcpConnection::connectTimeoutMs;
  char buffer[16];
  EXPECT_EQ(connection->receiveInto(buffer, sizeof buffer), 0u);
  EXPECT_FALSE(connection->isOpen());
  EXPECT_EQ(connection->setUpFailure(), "timed out");
  EXPECT_EQ(connection->connectFailure(), platform::ConnectFailure::None);
}

TEST_F(TlsChannelTest, TextAlreadyDecryptedWakesTheWaitAtOnce) {
  TlsTestServer server;
  ASSERT_TRUE(server.isRunning()) << server.problem();
  auto connection = connectTls(server.port());
  std::string line;
  for (int i = 0; i < 5000; ++i) line.push_back(static_cast<char>('a' + i % 26));
  connection->sendText(line + "\n");
  std::string expected(line.rbegin(), line.rend());
  expected += "\n";
  // Read in small pieces: most of each record waits in the channel, not in
  // the socket, and only the channel can say the wait must not block.
  bool sawHeldText = false;
  EXPECT_TRUE(pumpUntil(
      *connection,
      [&] {
        if (!received_.empty() && received_.size() < expected.size()) {
          WaitSet set(realBoundMs);
          connection->addWaits(set);
          sawHeldText = sawHeldText || set.timeoutMs() == 0;
        }
        return received_.size() >= expected.size();
      },
      nullptr, 64))
      << connection->setUpFailure();
  EXPECT_EQ(received_, expected);
  EXPECT_TRUE(sawHeldText);
}

}  // namespace
}  // namespace corvane
