// Runs the built corvane against real torrent clients, qbittorrent-nox and
// transmission-daemon, each started on loopback with a profile folder,
// ports and a password of the test's own, and a test hub: the list is read
// with the daemon's count, a .torrent link sent by private message reaches
// the daemon, the torrent completing is announced once, and a wrong
// password gives the refused-login line. Every peer network feature of the
// daemons is off; they never reach beyond loopback. A daemon that is not
// installed skips its test, and fails it when CI=true.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/listener.h"
#include "platform/process.h"
#include "platform/tick.h"
#include "tests/support/blocking_socket.h"
#include "tests/support/blocking_webui.h"
#include "tests/support/loopback_webui.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/status_recorder.h"
#include "tests/support/test_hub.h"
#include "tests/support/torrent_file.h"
#include "webui/http_client.h"
#include "webui/http_exchange.h"
#include "webui/http_reply_reader.h"
#include "webui/reply_fields.h"

namespace corvane {
namespace {

using test::LoopbackWebui;
using test::WebuiAnswer;

// Longest wait for a daemon to answer, and for any one step of corvane's.
constexpr std::uint32_t daemonStartMs = 30000;
constexpr std::uint32_t stepBoundMs = 30000;

// A port nothing listens on at the moment, for a daemon to bind.
std::uint16_t freePort() { return platform::Listener::listenLoopback().port(); }

// One request on a connection of its own, waited for: the reply as
// `HttpExchange::takeResponse` gives it.
std::string exchangeOnce(const WebuiEndpoint& endpoint, const HttpRequest& request) {
  test::StatusRecorder status;
  const WebuiServices services{platform::tickCount, status.output()};
  HttpExchange exchange(endpoint, buildRequest(endpoint, request), nullptr, services);
  test::pumpUntil(exchange, [&exchange] { return exchange.isDone(); });
  return exchange.takeResponse();
}

// What sets one daemon apart.
struct Daemon {
  const char* program;
  const char* api;  // corvane.conf's "API"
  // Writes the daemon's configuration under `profile` and returns its
  // arguments.
  std::function<std::vector<std::string>(const std::filesystem::path& profile,
                                         const std::filesystem::path& downloads,
                                         std::uint16_t apiPort, std::uint16_t peerPort)>
      configure;
  // The status of the refused-login line for a wrong password.
  int refusedStatus;
  // True when the data is put in place only after the add, and the daemon
  // asked to check it (a torrent the daemon finds complete on adding it may
  // carry no completion time, and would not be news).
  bool checksLater;
};

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

const Daemon qbittorrent{
    "/usr/bin/qbittorrent-nox", "qBittorrent",
    [](const std::filesystem::path& profile, const std::filesystem::path& downloads,
       std::uint16_t apiPort, std::uint16_t peerPort) {
      // The password is "secret": a salt and its PBKDF2-HMAC-SHA512 digest.
      writeFile(profile / "qBittorrent" / "config" / "qBittorrent.conf",
                "[LegalNotice]\nAccepted=true\n\n[BitTorrent]\nSession\\DHTEnabled=false\n"
                "Session\\LSDEnabled=false\nSession\\PeXEnabled=false\nSession\\Interface=lo\n"
                "Session\\Port=" + std::to_string(peerPort) + "\nSession\\DefaultSavePath=" +
                    downloads.string() +
                    "\n\n[Preferences]\nConnection\\UPnP=false\nWebUI\\Address=127.0.0.1\n"
                    "WebUI\\Port=" + std::to_string(apiPort) +
                    "\nWebUI\\Username=admin\nWebUI\\LocalHostAuth=true\n"
                    "WebUI\\Password_PBKDF2=\"@ByteArray(tAknnUVsWnO1cbq86TlTUw==:oA3AgKdM6DousKNzAvE"
                    "+yuVyJXaNzgQqz7XDBtJbZ+QPLp+qN/7imRTkW2HebHyyJZOvkzf3t3I8vy/pwTR+Qg==)\"\n");
      return std::vector<std::string>{"--profile=" + profile.string()};
    },
    200, false};

const Daemon transmission{
    "/usr/bin/transmission-daemon", "Transmission",
    [](const std::filesystem::path& profile, const std::filesystem::path& downloads,
       std::uint16_t apiPort, std::uint16_t peerPort) {
      writeFile(profile / "settings.json",
                "{\"rpc-bind-address\": \"127.0.0.1\", \"rpc-port\": " + std::to_string(apiPort) +
                    ", \"rpc-authentication-required\": true, \"rpc-username\": \"admin\", "
                    "\"rpc-password\": \"secret\", \"rpc-whitelist\": \"127.0.0.1\", "
                    "\"rpc-whitelist-enabled\": true, \"dht-enabled\": false, \"lpd-enabled\": false, "
                    "\"pex-enabled\": false, \"utp-enabled\": false, "
                    "\"port-forwarding-enabled\": false, \"bind-address-ipv4\": \"127.0.0.1\", "
                    "\"bind-address-ipv6\": \"::1\", \"peer-port\": " + std::to_string(peerPort) +
                    ", \"peer-port-random-on-start\": false, \"incomplete-dir-enabled\": false, "
                    "\"download-dir\": \"" + downloads.string() + "\"}\n");
      return std::vector<std::string>{"-f", "-g", profile.string()};
    },
    401, true};

// Asks Transmission to check every torrent's data, with the session-id
// handshake.
void verifyAllTorrents(const WebuiEndpoint& endpoint) {
  HttpRequest request;
  request.method = "POST";
  request.path = "/transmission/rpc";
  request.basicAuth = true;
  request.contentType = "application/json";
  request.body = "{\"method\":\"torrent-verify\"}";
  std::string reply = exchangeOnce(endpoint, request);
  if (httpStatusOf(reply) == 409) {
    request.headers.push_back("X-Transmission-Session-Id: " +
                              std::string(headerField(reply, "X-Transmission-Session-Id")));
    reply = exchangeOnce(endpoint, request);
  }
  EXPECT_NE(reply.find("\"result\":\"success\""), std::string::npos) << reply;
}

// corvane run in a folder of its own against the daemon and `hub`.
struct Corvane {
  test::ScratchFolder folder;
  platform::ChildProcess process;

  Corvane(const Daemon& daemon, std::uint16_t apiPort, const std::string& password,
          test::TestHub& hub) {
    folder.write("corvane.conf",
                 "{\"uTorrent\": {\"Address\": \"127.0.0.1\", \"Port\": " + std::to_string(apiPort) +
                     ", \"User\": \"admin\", \"Pass\": \"" + password + "\", \"API\": \"" +
                     daemon.api + "\"},\n\"DC\": {\"Address\": \"127.0.0.1\", \"Port\": " +
                     std::to_string(hub.port()) +
                     ", \"User\": \"Bot\", \"Pass\": \"\"},\n\"RefreshTimeMinutes\": 0, "
                     "\"UseColour\": false, \"AllowAddTorrentByPM\": true}");
    process = platform::ChildProcess::start(CORVANE_BINARY, folder.path().string());
    EXPECT_TRUE(hub.accept());
    EXPECT_TRUE(hub.sendLock());
  }

  // Steps the hub and reads corvane's output until `done` holds or the
  // bound passes.
  template <typename Done>
  bool stepUntil(test::TestHub& hub, Done done) {
    const std::uint32_t start = platform::tickCount();
    while (!done() && elapsedMs(start, platform::tickCount()) < stepBoundMs) {
      if (!hub.clientGone()) hub.step(50);
      process.readUntil("\x01", 50);  // what came meanwhile; the marker never does
    }
    return done();
  }
  std::size_t count(const std::string& text) const {
    std::size_t found = 0;
    for (std::size_t at = process.output().find(text); at != std::string::npos;
         at = process.output().find(text, at + 1)) {
      ++found;
    }
    return found;
  }
};

std::size_t occurrences(const std::vector<std::string>& texts, const std::string& text) {
  std::size_t found = 0;
  for (const std::string& t : texts) found += t == text ? 1 : 0;
  return found;
}

void runAgainst(const Daemon& daemon) {
  if (!std::filesystem::exists(daemon.program)) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") {
      FAIL() << daemon.program << " is not installed, and CI=true needs it (.ci/run installs it).";
    }
    GTEST_SKIP() << daemon.program << " is not installed: the test against "
                 << daemon.api << " does not run.";
  }
  test::ScratchFolder profile;
  const std::filesystem::path downloads = profile.path() / "downloads";
  std::filesystem::create_directories(downloads);
  const std::uint16_t apiPort = freePort();
  const std::uint16_t peerPort = freePort();
  const std::vector<std::string> arguments =
      daemon.configure(profile.path() / "profile", downloads, apiPort, peerPort);
  platform::ChildOptions options;
  options.arguments = arguments;
  platform::ChildProcess process =
      platform::ChildProcess::start(daemon.program, profile.path().string(), options);
  ASSERT_TRUE(process.isRunning());
  // The daemon opens its API a moment after it starts; nothing tells when
  // but the port.
  const std::uint32_t start = platform::tickCount();
  bool ready = false;
  while (!ready && process.isRunning() && elapsedMs(start, platform::tickCount()) < daemonStartMs) {
    ready = test::connectTcp("127.0.0.1", apiPort, 1000).isValid();
    if (!ready) process.readUntil("\x01", 100);
  }
  ASSERT_TRUE(ready) << daemon.program << " did not open its API:\n" << process.output();

  // The torrent: a small file, its .torrent served from loopback.
  const std::string data(40000, 'c');
  if (!daemon.checksLater) writeFile(downloads / "small.bin", data);
  LoopbackWebui torrentServer;
  torrentServer.serve({WebuiAnswer::closeAfter(test::httpReply(
      "200 OK", {"Content-Type: application/x-bittorrent"},
      test::singleFileTorrent("small.bin", data)))});
  const std::string link =
      "http://127.0.0.1:" + std::to_string(torrentServer.port()) + "/small.torrent";
  const std::string announcement = "\"[] small.bin\" has finished downloading.";

  {
    test::TestHub hub;
    Corvane corvane(daemon, apiPort, "secret", hub);
    EXPECT_TRUE(corvane.stepUntil(hub, [&] {
      return hub.loggedIn() && corvane.count("* Retrieved list of 0 torrents.") > 0;
    })) << corvane.process.output();
    ASSERT_TRUE(hub.sendPrivateFrom("alice", link));
    EXPECT_TRUE(corvane.stepUntil(hub, [&] {
      return corvane.count("* Retrieved list of 1 torrents.") > 0;
    })) << corvane.process.output();
    torrentServer.finish();
    ASSERT_FALSE(hub.privateMessages().empty());
    EXPECT_EQ(hub.privateMessages()[0].text,
              "Asked " + std::string(daemon.api) + " to add '" + link + "'.");
    if (daemon.checksLater) {
      writeFile(downloads / "small.bin", data);
      verifyAllTorrents(WebuiEndpoint{"127.0.0.1", apiPort, "admin", "secret"});
    }
    EXPECT_TRUE(corvane.stepUntil(hub, [&] { return occurrences(hub.mainChat(), announcement) > 0; }))
        << corvane.process.output();
    // Three more lists: the finished torrent is not news again.
    const std::size_t listsSoFar = corvane.count("* Retrieved list of 1 torrents.");
    EXPECT_TRUE(corvane.stepUntil(hub, [&] {
      return corvane.count("* Retrieved list of 1 torrents.") >= listsSoFar + 3;
    })) << corvane.process.output();
    corvane.process.terminate();
    EXPECT_EQ(occurrences(hub.mainChat(), announcement), 1u) << corvane.process.output();
    EXPECT_EQ(corvane.count("Couldn't"), 0u) << corvane.process.output();
  }
  {
    test::TestHub hub;
    Corvane corvane(daemon, apiPort, "wrong", hub);
    const std::string refused = "* The WebUI refused the login (HTTP " +
                                std::to_string(daemon.refusedStatus) +
                                "): check User and Pass.";
    EXPECT_TRUE(corvane.stepUntil(hub, [&] { return corvane.count(refused) > 0; }))
        << corvane.process.output();
    corvane.process.terminate();
  }
  process.terminate();
}

TEST(TorrentFile, HashesWithSha1) {
  struct Row {
    std::string input;
    std::string hex;
  };
  const Row rows[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
      {std::string(1000, 'a'), "291e9a6c66994949b57ba5e650361e98fc36b1ba"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input.substr(0, 8));
    std::string hex;
    for (const char c : test::sha1(row.input)) {
      const char digits[] = "0123456789abcdef";
      hex += digits[static_cast<unsigned char>(c) >> 4];
      hex += digits[static_cast<unsigned char>(c) & 15];
    }
    EXPECT_EQ(hex, row.hex);
  }
}

TEST(RealDaemon, QbittorrentListsAddsAnnouncesAndRefusesAWrongPassword) { runAgainst(qbittorrent); }

TEST(RealDaemon, TransmissionListsAddsAnnouncesAndRefusesAWrongPassword) {
  runAgainst(transmission);
}

}  // namespace
}  // namespace corvane
