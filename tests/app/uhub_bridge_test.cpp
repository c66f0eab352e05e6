// Runs the built corvane against a real ADC hub, uhub, started on loopback
// with a configuration of its own (a registered bot, the stock flood
// settings), plain and with TLS required (adcs://, a certificate made at
// test time), with the loopback WebUI stand-in and a second client of the
// test on the same hub: that client sees the announcement and gets an
// answer to its private message. Over TLS a wrong KeyPrint is refused.
// Skipped where uhub is not installed, failed then under CI=true.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "hub/adc_message.h"
#include "hub/adc_text.h"
#include "hub/framing.h"
#include "net/byte_channel.h"
#include "net/key_print.h"
#include "net/tls_channel.h"
#include "net/wait_set.h"
#include "platform/process.h"
#include "platform/tick.h"
#include "tests/support/blocking_socket.h"
#include "tests/support/installed_peer.h"
#include "tests/support/loopback_webui.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_certificate.h"
#include "util/base32.h"
#include "util/tiger.h"

namespace corvane {
namespace {

using test::LoopbackWebui;
using test::WebuiAnswer;

constexpr std::uint32_t boundMs = 20000;
constexpr const char* botPassword = "bot-secret";

// uhub's own stock flood settings (its Debian configuration), so the bot
// is paced as a real hub holds it.
constexpr const char* stockFloodSettings =
    "flood_ctl_interval = 5\nflood_ctl_chat = 3\nflood_ctl_connect = 20\n"
    "flood_ctl_search = 1\nflood_ctl_update = 2\nflood_ctl_extras = 5\n";

// The least an ADC client does to chat: logs in without a password as
// `nick`, over TLS when `tls` (trusting any certificate), reads lines,
// sends lines. Blocking, every wait bounded.
class AdcPeer {
 public:
  AdcPeer(std::uint16_t port, std::string nick, bool tls) : nick_(std::move(nick)) {
    channel_ = test::connectSocketChannel("127.0.0.1", port);
    if (channel_ != nullptr && tls) {
      channel_ = std::make_unique<TlsChannel>(std::move(channel_), "", "");
      const std::uint32_t start = platform::tickCount();
      SetUpState state = channel_->setUp();
      while (state == SetUpState::InProgress && elapsedMs(start, platform::tickCount()) < 5000) {
        WaitSet set(100);
        set.addSocket(channel_->socket(), true, channel_->holdsOutput());
        set.wait();
        if (!channel_->flushHeld()) break;
        state = channel_->setUp();
      }
      if (state != SetUpState::Ready) channel_.reset();
    }
  }

  bool connected() const { return channel_ != nullptr; }

  bool send(std::string_view line) {
    std::size_t sent = 0;
    while (sent < line.size()) {
      const IoResult r = channel_->send(line.data() + sent, line.size() - sent);
      if (r.status == IoStatus::Done) {
        sent += r.count;
      } else if (r.status == IoStatus::WouldBlock) {
        test::waitForSocket(*channel_->socket(), true, 1000);
      } else {
        return false;
      }
    }
    return true;
  }

  // Reads lines until one holds `marker` (true) or `timeoutMs` passed.
  // Every line read is kept in `lines`.
  bool readUntil(std::string_view marker, std::uint32_t timeoutMs, std::string* found = nullptr) {
    const std::uint32_t start = platform::tickCount();
    for (;;) {
      for (; checked_ < lines.size(); ++checked_) {
        if (lines[checked_].find(marker) != std::string::npos) {
          if (found != nullptr) *found = lines[checked_];
          ++checked_;
          return true;
        }
      }
      if (elapsedMs(start, platform::tickCount()) >= timeoutMs) return false;
      if (!channel_->holdsInput()) test::waitForSocket(*channel_->socket(), false, 100);
      char buffer[4096];
      const IoResult r = channel_->receive(buffer, sizeof buffer);
      if (r.status == IoStatus::Done) {
        tail_.append(buffer, r.count);
        tail_.erase(0, forEachTerminated(tail_, "\n", [this](std::string_view line) {
                      lines.emplace_back(line);
                    }));
      } else if (r.status != IoStatus::WouldBlock) {
        return false;
      }
    }
  }

  // Logs in; true once the hub has sent its own information back.
  bool logIn() {
    if (!send("HSUP ADBASE ADTIGR\n")) return false;
    std::string line;
    if (!readUntil("ISID ", 5000, &line)) return false;
    sid = line.substr(5, 4);
    const std::string pid(24, '\x42');
    const TigerDigest cid = tigerHash(pid);
    const std::string info =
        "BINF " + sid + " ID" +
        base32Encode({reinterpret_cast<const char*>(cid.data()), cid.size()}) + " PD" +
        base32Encode(pid) + " NI" + escapeAdc(nick_) + " VEtest\\speer SL0 SS0 SF0 HN1 HR0 HO0\n";
    return send(info) && readUntil("BINF " + sid + " ", 5000);
  }

  // The session ID of the user `nick`, from the information read so far.
  std::string sidOf(std::string_view nick) const {
    AdcMessage message;
    for (const std::string& line : lines) {
      std::string_view name;
      if (parseAdcMessage(line, message) && message.command == "INF" && message.type == 'B' &&
          findAdcField(message, "NI", name) && unescapeAdc(name) == nick) {
        return std::string(message.source);
      }
    }
    return {};
  }

  std::string sid;
  std::vector<std::string> lines;

 private:
  std::string nick_;
  std::unique_ptr<ByteChannel> channel_;
  std::string tail_;
  std::size_t checked_ = 0;
};

// uhub (`RunningPeer`) on a free loopback port, with the bot registered,
// taking only TLS connections with `tls` when given.
struct RunningUhub : test::RunningPeer {
  bool start(const std::string& program, const std::string& passwd,
             const test::TestCertificate* tls = nullptr) {
    const std::string dir = folder.path().string();
    platform::ChildProcess create = platform::ChildProcess::start(
        passwd, dir, {{dir + "/users.db", "create"}, "", false});
    if (!create.waitForExit(5000) || create.exitCode() != 0) return false;
    platform::ChildProcess add = platform::ChildProcess::start(
        passwd, dir, {{dir + "/users.db", "add", "_Corvane", botPassword}, "", false});
    if (!add.waitForExit(5000) || add.exitCode() != 0) return false;
    port = test::freeLoopbackPort();
    folder.write("plugins.conf",
                 "plugin /usr/lib/uhub/mod_auth_sqlite.so \"file=" + dir + "/users.db\"\n");
    folder.write("uhub.conf", "server_port = " + std::to_string(port) +
                                  "\nserver_bind_addr = 127.0.0.1\nhub_name = corvane test hub\n"
                                  "file_plugins = " + dir + "/plugins.conf\n" +
                                  stockFloodSettings +
                                  (tls == nullptr ? std::string()
                                                  : "tls_enable = yes\ntls_require = yes\n"
                                                    "tls_certificate = " + tls->certificatePath() +
                                                        "\ntls_private_key = " + tls->keyPath() +
                                                        "\n"));
    return run(program, {"-c", dir + "/uhub.conf"}, "listening on");
  }
};

// `dcExtra` ends the DC group: its protocol and any key print.
std::string configFor(std::uint16_t webuiPort, std::uint16_t hubPort, const std::string& dcExtra) {
  return R"({"uTorrent": {"Address": "127.0.0.1", "Port": )" + std::to_string(webuiPort) +
         R"(, "User": "admin", "Pass": "pw"},
"DC": {"Address": "127.0.0.1", "Port": )" + std::to_string(hubPort) +
         R"(, "User": "_Corvane", "Pass": ")" + botPassword + "\", " + dcExtra + R"(},
"RefreshTimeMinutes": 0, "UseColour": false, "AllowAddTorrentByPM": true,
"AllowStatusByPM": true})";
}

// Finds uhub and uhub-passwd; a test of a machine without them is
// skipped, or failed under CI=true.
class UhubBridge : public testing::Test {
 protected:
  void SetUp() override {
    if (!program.empty() && !passwd.empty() && std::filesystem::exists(program) &&
        std::filesystem::exists(passwd)) {
      return;
    }
    if (test::ciRequiresEverything()) FAIL() << "uhub is not installed, and CI=true needs it";
    GTEST_SKIP() << "uhub is not installed (apt-get install uhub): the real ADC hub is not tried";
  }

  const std::string program = UHUB_BINARY;
  const std::string passwd = UHUB_PASSWD_BINARY;
};

// Plain ADC, and ADCS without a KeyPrint: the key print uhub showed is told.
TEST_F(UhubBridge, LogsInAnnouncesAndAnswersAPrivateMessageOnARealAdcHubPlainAndOverTls) {
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "ADCS" : "ADC");
    test::TestCertificate certificate;
    ASSERT_TRUE(certificate.isMade()) << certificate.problem();
    RunningUhub hub;
    ASSERT_TRUE(hub.start(program, passwd, tls ? &certificate : nullptr)) << hub.process.output();

    // The peer is on the hub before the bot, so it sees every line the bot says.
    AdcPeer peer(hub.port, "watcher", tls);
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(peer.logIn()) << hub.process.output();

    LoopbackWebui webui;
    WebuiAnswer finished = WebuiAnswer::closeAfter(
        test::listReply({test::listEntry({"Big Film\\1.mkv", 1000, "Films"})}));
    finished.delayMs = 1500;  // the bot has logged in by then
    webui.serve({WebuiAnswer::closeAfter(test::tokenPage("tok-1", "g1")),
                 WebuiAnswer::closeAfter(
                     test::listReply({test::listEntry({"Big Film\\1.mkv", 999, "Films"})})),
                 WebuiAnswer::closeAfter(test::tokenPage("tok-2", "g2")), finished});
    test::ScratchFolder folder;
    folder.write("corvane.conf", configFor(webui.port(), hub.port,
                                           tls ? R"("Protocol": "ADCS")" : R"("Protocol": "adc")"));
    platform::ChildProcess corvane =
        platform::ChildProcess::start(CORVANE_BINARY, folder.path().string());

    const bool joined = corvane.readUntil("<DCHUB> Joined the hub as '_Corvane'.", boundMs);
    std::string announcement;
    const bool announced = peer.readUntil("has\\sfinished\\sdownloading.", boundMs, &announcement);
    const std::string bot = peer.sidOf("_Corvane");
    bool answered = false;
    std::string answer;
    if (!bot.empty()) {
      peer.send("EMSG " + peer.sid + " " + bot + " !status PM" + peer.sid + "\n");
      answered = peer.readUntil("EMSG " + bot + " " + peer.sid + " ", boundMs, &answer);
    }
    corvane.readUntil("<watcher (private)> !status", 2000);
    corvane.requestStop(platform::StopKind::Terminate);
    corvane.waitForExit(5000);
    webui.finish();

    EXPECT_TRUE(joined) << corvane.output();
    EXPECT_TRUE(announced) << corvane.output();
    EXPECT_NE(announcement.find("BMSG " + bot + " \"[Films]\\sBig\\sFilm\\\\1.mkv\"\\shas\\sfinished"),
              std::string::npos)
        << announcement;
    EXPECT_TRUE(answered) << corvane.output();
    EXPECT_NE(answer.find(" PM" + bot), std::string::npos) << answer;
    EXPECT_NE(corvane.output().find("<watcher (private)> !status"), std::string::npos)
        << corvane.output();
    const std::string told = "* The hub's key print is " + keyPrintOf(certificate.der()) +
                             "; set DC KeyPrint to trust only this hub.\n";
    EXPECT_EQ(corvane.output().find(told) != std::string::npos, tls) << corvane.output();
  }
}

// A hub whose certificate is not the one pinned gets nothing of the login.
TEST_F(UhubBridge, RefusesAnAdcsHubWhoseCertificateDoesNotMatchKeyPrint) {
  test::TestCertificate certificate;
  ASSERT_TRUE(certificate.isMade()) << certificate.problem();
  RunningUhub hub;
  ASSERT_TRUE(hub.start(program, passwd, &certificate)) << hub.process.output();
  AdcPeer peer(hub.port, "watcher", true);
  ASSERT_TRUE(peer.connected());
  ASSERT_TRUE(peer.logIn()) << hub.process.output();

  LoopbackWebui webui;
  webui.serve({WebuiAnswer::closeAfter(test::tokenPage("tok-1", "g1")),
               WebuiAnswer::closeAfter(test::listReply({}))});
  test::ScratchFolder folder;
  folder.write("corvane.conf",
               configFor(webui.port(), hub.port,
                         R"("Protocol": "ADCS", "KeyPrint": "SHA256/XJ4BNP4PAHH6UQKBIDPF3LRCEOYAGYNDSYLXVHFUCD7WD4QACWWQ")"));
  platform::ChildProcess corvane =
      platform::ChildProcess::start(CORVANE_BINARY, folder.path().string());
  const std::string refused = "* The hub's certificate does not match KeyPrint (it has " +
                              keyPrintOf(certificate.der()) +
                              "); not logging in.\n* Lost connection to the hub! Waiting to retry...\n";
  const bool told = corvane.readUntil(refused, boundMs);
  const bool botSeen = peer.readUntil("NI_Corvane", 1000);
  corvane.requestStop(platform::StopKind::Terminate);
  corvane.waitForExit(5000);
  webui.finish();
  EXPECT_TRUE(told) << corvane.output();
  EXPECT_FALSE(botSeen);
  EXPECT_EQ(corvane.output().find("Joined the hub"), std::string::npos) << corvane.output();
}

}  // namespace
}  // namespace corvane
