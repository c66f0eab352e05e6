#include "hub/open_hub_session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "net/key_print.h"
#include "platform/tick.h"
#include "tests/support/hub_wait.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/tls_test_server.h"

namespace corvane {
namespace {

using test::LoopbackPeer;
using test::TlsTestServer;

// Longest any test here waits by the real clock for the session to get
// where it should.
constexpr std::uint32_t realBoundMs = 10000;

const std::string otherKeyPrint = "SHA256/XJ4BNP4PAHH6UQKBIDPF3LRCEOYAGYNDSYLXVHFUCD7WD4QACWWQ";

HubLogin loginAt(HubProtocol protocol, std::uint16_t port, std::string keyPrint = {}) {
  return HubLogin{protocol, "127.0.0.1", port, "Bot", "corvane test", TextEncoding(), std::move(keyPrint)};
}

// Pumps the session, waiting on it between, until `done` holds or the
// real bound passed; true when `done` holds.
bool pumpUntil(HubSession& session, const std::function<bool()>& done) {
  const std::uint32_t start = platform::tickCount();
  while (!done()) {
    if (msLeft(start, platform::tickCount(), realBoundMs) == 0) return false;
    session.pump();
    session.sendDue();
    if (!done()) test::waitForTraffic(session, 100);
  }
  return true;
}

// NMDCS and ADCS shake hands before anything else and judge the hub's
// certificate by its key print alone: any one without a pin, only the
// pinned one with it.
TEST(OpenHubSession, TlsProtocolsJudgeTheHubByItsKeyPrint) {
  TlsTestServer server;
  ASSERT_TRUE(server.isRunning()) << server.problem();
  const std::string print = keyPrintOf(server.certificateDer());
  const struct {
    HubProtocol protocol;
    std::string pinned;
    bool refused;
  } rows[] = {
      {HubProtocol::NmdcTls, "", false},
      {HubProtocol::AdcTls, print, false},
      {HubProtocol::NmdcTls, otherKeyPrint, true},
      {HubProtocol::AdcTls, otherKeyPrint, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(hubProtocolName(row.protocol)) + " " + row.pinned);
    auto session = openHubSession(loginAt(row.protocol, server.port(), row.pinned),
                                  platform::tickCount);
    EXPECT_TRUE(pumpUntil(*session, [&] {
      return !session->peerKeyPrint().empty() || !session->isConnected();
    })) << session->tlsFailure();
    EXPECT_EQ(session->peerKeyPrint(), print);
    EXPECT_EQ(session->refusedPeer(), row.refused);
    EXPECT_EQ(session->isConnected(), !row.refused);
    EXPECT_EQ(session->tlsFailure(), "");
  }
}

// A TLS protocol against a hub that speaks plain NMDC says why it failed;
// the plain protocols put no TLS under the connection.
TEST(OpenHubSession, PlainHubFailsTheHandshakeOfATlsProtocolAndTakesAPlainOne) {
  {
    LoopbackPeer hub;
    auto session = openHubSession(loginAt(HubProtocol::NmdcTls, hub.port()), platform::tickCount);
    ASSERT_TRUE(hub.accept());
    ASSERT_TRUE(hub.send("$Lock EXTENDEDPROTOCOL_test Pk=test|"));
    EXPECT_TRUE(pumpUntil(*session, [&] { return !session->isConnected(); }));
    EXPECT_EQ(session->tlsFailure(), "the server does not speak TLS");
    EXPECT_EQ(session->peerKeyPrint(), "");
    EXPECT_FALSE(session->refusedPeer());
  }
  {
    LoopbackPeer hub;
    auto session = openHubSession(loginAt(HubProtocol::Adc, hub.port()), platform::tickCount);
    ASSERT_TRUE(hub.accept());
    EXPECT_TRUE(pumpUntil(*session, [&] {
      hub.receiveSome(0);
      return hub.received().find('\n') != std::string::npos;
    }));
    EXPECT_EQ(hub.received().substr(0, 5), "HSUP ");
    EXPECT_TRUE(session->isConnected());
    EXPECT_EQ(session->tlsFailure(), "");
    EXPECT_EQ(session->peerKeyPrint(), "");
  }
}

}  // namespace
}  // namespace corvane
