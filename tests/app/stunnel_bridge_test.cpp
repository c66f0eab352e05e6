// Runs the built corvane against the loopback test hub behind stunnel, which
// puts TLS in front of it (an nmdcs:// hub, with a certificate made at test
// time), with the loopback WebUI stand-in: corvane logs in with the hub's
// key print pinned, announces, answers a private message, and refuses the
// hub when KeyPrint names another certificate. Skipped where stunnel is not
// installed, failed then under CI=true.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "net/key_print.h"
#include "platform/process.h"
#include "tests/support/installed_peer.h"
#include "tests/support/loopback_webui.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_certificate.h"
#include "tests/support/test_hub.h"

namespace corvane {
namespace {

using test::LoopbackWebui;
using test::WebuiAnswer;

constexpr std::uint32_t boundMs = 20000;

// stunnel in the foreground (`RunningPeer`), taking TLS on a free
// loopback port and passing the plain bytes to `hubPort`.
struct RunningStunnel : test::RunningPeer {
  bool start(const std::string& program, const test::TestCertificate& certificate,
             std::uint16_t hubPort) {
    port = test::freeLoopbackPort();
    folder.write("stunnel.conf", "foreground = yes\npid =\ndebug = info\n[hub]\naccept = 127.0.0.1:" +
                                     std::to_string(port) + "\nconnect = 127.0.0.1:" +
                                     std::to_string(hubPort) + "\ncert = " +
                                     certificate.certificatePath() + "\nkey = " +
                                     certificate.keyPath() + "\n");
    return run(program, {folder.path().string() + "/stunnel.conf"}, "bound to 127.0.0.1:");
  }
};

std::string configFor(std::uint16_t webuiPort, std::uint16_t hubPort, const std::string& keyPrint) {
  return R"({"uTorrent": {"Address": "127.0.0.1", "Port": )" + std::to_string(webuiPort) +
         R"(, "User": "admin", "Pass": "pw"},
"DC": {"Address": "127.0.0.1", "Port": )" + std::to_string(hubPort) +
         R"(, "User": "Bot", "Pass": "", "Protocol": "NMDCS", "KeyPrint": ")" + keyPrint + R"("},
"RefreshTimeMinutes": 0, "UseColour": false, "AllowAddTorrentByPM": true,
"AllowStatusByPM": true})";
}

// Finds stunnel and makes the certificate it serves; a test of a machine
// without stunnel is skipped, or failed under CI=true.
class StunnelBridge : public testing::Test {
 protected:
  void SetUp() override {
    if (program.empty() || !std::filesystem::exists(program)) {
      if (test::ciRequiresEverything()) FAIL() << "stunnel4 is not installed, and CI=true needs it";
      GTEST_SKIP() << "stunnel4 is not installed (apt-get install stunnel4): no nmdcs:// hub is tried";
    }
    ASSERT_TRUE(certificate.isMade()) << certificate.problem();
    ASSERT_NE(hub.port(), 0);
    ASSERT_TRUE(tunnel.start(program, certificate, hub.port())) << tunnel.process.output();
  }

  const std::string program = STUNNEL_BINARY;
  test::TestCertificate certificate;
  test::TestHub hub;
  RunningStunnel tunnel;
};

TEST_F(StunnelBridge, LogsInAnnouncesAndAnswersAPrivateMessageWithTheKeyPrintPinned) {
  LoopbackWebui webui;
  WebuiAnswer finished =
      WebuiAnswer::closeAfter(test::listReply({test::listEntry({"Big Film.mkv", 1000, "Films"})}));
  finished.delayMs = 1500;  // the hub login is done by then
  webui.serve({WebuiAnswer::closeAfter(test::tokenPage("tok-1", "g1")),
               WebuiAnswer::closeAfter(test::listReply({test::listEntry({"Big Film.mkv", 999, "Films"})})),
               WebuiAnswer::closeAfter(test::tokenPage("tok-2", "g2")), finished});
  test::ScratchFolder folder;
  folder.write("corvane.conf", configFor(webui.port(), tunnel.port, keyPrintOf(certificate.der())));
  platform::ChildProcess corvane = platform::ChildProcess::start(CORVANE_BINARY, folder.path().string());
  // stunnel connects to the hub once the handshake is done.
  ASSERT_TRUE(hub.accept(boundMs)) << corvane.output();
  ASSERT_TRUE(hub.sendLock());
  const bool loggedIn = test::stepHubUntil(hub, boundMs, [&] { return hub.loggedIn(); });
  const std::string wire = "\"[Films] Big Film.mkv\" has finished downloading.";
  const bool announced = test::stepHubUntil(hub, boundMs, [&] {
    return !hub.mainChat().empty() && hub.mainChat().back() == wire;
  });
  bool answered = false;
  if (loggedIn) {
    hub.sendPrivateFrom("alice", "!status");
    answered = test::stepHubUntil(hub, boundMs, [&] { return !hub.privateMessages().empty(); });
  }
  corvane.readUntil("<alice (private)> !status", 2000);
  corvane.requestStop(platform::StopKind::Terminate);
  corvane.waitForExit(5000);
  webui.finish();
  EXPECT_TRUE(loggedIn) << corvane.output();
  EXPECT_TRUE(hub.keyAccepted());
  EXPECT_TRUE(announced) << corvane.output();
  ASSERT_TRUE(answered) << corvane.output();
  EXPECT_EQ(hub.privateMessages()[0].recipient, "alice");
  EXPECT_FALSE(hub.dropped());
  EXPECT_NE(corvane.output().find("(NMDCS)."), std::string::npos) << corvane.output();
  EXPECT_EQ(corvane.output().find("key print is"), std::string::npos)
      << "a pinned key print is not told: " << corvane.output();
}

TEST_F(StunnelBridge, RefusesTheHubWhenKeyPrintNamesAnotherCertificate) {
  LoopbackWebui webui;
  webui.serve({WebuiAnswer::closeAfter(test::tokenPage("tok-1", "g1")),
               WebuiAnswer::closeAfter(test::listReply({}))});
  test::ScratchFolder folder;
  folder.write("corvane.conf",
               configFor(webui.port(), tunnel.port,
                         "SHA256/XJ4BNP4PAHH6UQKBIDPF3LRCEOYAGYNDSYLXVHFUCD7WD4QACWWQ"));
  platform::ChildProcess corvane = platform::ChildProcess::start(CORVANE_BINARY, folder.path().string());
  const std::string refused = "* The hub's certificate does not match KeyPrint (it has " +
                              keyPrintOf(certificate.der()) +
                              "); not logging in.\n* Lost connection to the hub! Waiting to retry...\n";
  const bool told = corvane.readUntil(refused, boundMs);
  // Under TLS 1.3 stunnel may count the handshake done and reach the hub
  // before the client has judged the certificate: the hub then gets nothing.
  if (hub.accept(1000)) {
    ASSERT_TRUE(hub.sendLock());
    test::stepHubUntil(hub, boundMs, [&] { return hub.clientGone(); });
  }
  corvane.requestStop(platform::StopKind::Terminate);
  corvane.waitForExit(5000);
  webui.finish();
  EXPECT_TRUE(told) << corvane.output();
  EXPECT_EQ(hub.received(), "");
  EXPECT_EQ(corvane.output().find("Joined the hub"), std::string::npos) << corvane.output();
}

}  // namespace
}  // namespace corvane
