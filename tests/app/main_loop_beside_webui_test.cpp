// The main loop serves the hub while the WebUI is slow or unreachable, and
// while the hub's own connect or look-up hangs: nothing the WebUI or a
// resolver does holds the hub session.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "platform/listener.h"
#include "platform/tick.h"
#include "tests/support/hanging_port.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/loopback_webui.h"
#include "tests/support/login_rig.h"

namespace corvane {
namespace {

using test::LoginRig;
using test::LoopbackWebui;
using test::WebuiAnswer;

WebuiEndpoint loopbackWebui(std::uint16_t port) { return WebuiEndpoint{"127.0.0.1", port, "", ""}; }

WebuiAnswer tokenAnswer() { return WebuiAnswer::closeAfter(test::tokenPage("tok", "g")); }

TEST(MainLoopBesideWebui, StalledListRequestDoesNotHoldTheLoginOrTheAnswers) {
  LoopbackWebui webui;
  WebuiAnswer stalled = WebuiAnswer::closeAfter(test::listReply({}));
  stalled.delayMs = 8000;  // ends early once the client gives up
  webui.serve({tokenAnswer(), stalled});
  LoginRig rig;
  rig.realWebui = loopbackWebui(webui.port());
  rig.clockStopped = true;  // no time limit runs out while the list is awaited
  rig.start();
  ASSERT_TRUE(rig.logIn()) << rig.output;
  ASSERT_TRUE(rig.runUntil([&] { return rig.hub.loggedIn(); }));
  for (const char* nick : {"alice", "bob", "carol"}) {
    SCOPED_TRACE(nick);
    const std::size_t answered = rig.hub.privateMessages().size();
    const std::uint32_t sent = platform::tickCount();
    ASSERT_TRUE(rig.hub.sendPrivateFrom(nick, "no link here"));
    ASSERT_TRUE(rig.runUntil([&] { return rig.hub.privateMessages().size() > answered; }));
    EXPECT_EQ(rig.hub.privateMessages().back().recipient, nick);
    // Informational: the round trip on this machine, the list still awaited.
    std::printf("answered %s after %u ms\n", nick, elapsedMs(sent, platform::tickCount()));
  }
  EXPECT_EQ(webui.answersSent(), 1) << "the list request was still unanswered";
  EXPECT_EQ(rig.refreshesEnded, 0u);
  rig.loop.reset();  // closes the exchange, which ends the WebUI's stall
  webui.finish();
}

TEST(MainLoopBesideWebui, WebuiConnectThatHangsFailsAfterTenSecondsWhileTheHubIsServed) {
  test::HangingPort hanging;
  ASSERT_TRUE(hanging.isValid());
  LoginRig rig;
  rig.realWebui = WebuiEndpoint{hanging.host(), hanging.port(), "", ""};
  rig.clockStopped = true;
  rig.start();
  const std::uint32_t started = rig.now;
  ASSERT_TRUE(rig.logIn()) << rig.output;
  ASSERT_TRUE(rig.hub.sendPrivateFrom("alice", "hi"));
  ASSERT_TRUE(rig.runUntil([&] { return !rig.hub.privateMessages().empty(); }));
  EXPECT_EQ(rig.output.find("* No response"), std::string::npos);
  rig.clockStopped = false;
  ASSERT_TRUE(rig.runUntilPrinted("* No response from the server!\n"
                                  "* Error retrieving list of torrents!\n"))
      << rig.output;
  EXPECT_GE(elapsedMs(started, rig.now), TcpConnection::connectTimeoutMs);
  EXPECT_EQ(rig.output.find("* Timeout."), std::string::npos) << "fails as a refused connect";
  EXPECT_FALSE(rig.hub.clientGone());
}

TEST(MainLoopBesideWebui, HubConnectThatHangsIsLostAfterTenSecondsWhileRefreshesGoOn) {
  test::HangingPort hanging;
  ASSERT_TRUE(hanging.isValid());
  LoginRig rig;
  rig.settings.refreshMinutes = 0;  // one a second
  rig.connectHub = [&](const Clock& clock) {
    return std::make_unique<HubClient>(hanging.host(), hanging.port(), rig.settings.hubNick, clock);
  };
  rig.start();
  const std::uint32_t started = rig.now;
  ASSERT_TRUE(rig.runUntilPrinted("* Lost connection to the hub! Waiting to retry...\n"))
      << rig.output;
  EXPECT_GE(elapsedMs(started, rig.now), TcpConnection::connectTimeoutMs);
  EXPECT_GE(rig.refreshesEnded, 10u) << "one refresh a second went on meanwhile";
}

TEST(MainLoopBesideWebui, FourLinksAreAnsweredAtOnceAndAddedInTheirOrder) {
  LoopbackWebui webui;
  std::vector<WebuiAnswer> script{tokenAnswer(), WebuiAnswer::closeAfter(test::listReply({}))};
  for (int i = 0; i < 4; ++i) {
    WebuiAnswer slowAdd = WebuiAnswer::closeAfter(test::httpReply("200 OK", {}, "{}"));
    slowAdd.delayMs = 1500;
    script.push_back(tokenAnswer());
    script.push_back(slowAdd);
  }
  webui.serve(script);
  LoginRig rig;
  rig.settings.allowAddTorrentByPm = true;
  rig.realWebui = loopbackWebui(webui.port());
  rig.clockStopped = true;
  rig.start();
  ASSERT_TRUE(rig.logIn()) << rig.output;
  ASSERT_TRUE(rig.runUntil([&] { return rig.refreshesEnded == 1; }));
  const std::vector<std::string> users{"u1", "u2", "u3", "u4"};
  for (const std::string& user : users) {
    ASSERT_TRUE(rig.hub.sendPrivateFrom(user, "http://t.example/" + user + ".torrent"));
  }
  ASSERT_TRUE(rig.runUntil([&] { return rig.hub.privateMessages().size() == users.size(); }));
  EXPECT_LE(webui.answersSent(), 3) << "all four answered before the first add was";
  for (std::size_t i = 0; i < users.size(); ++i) {
    EXPECT_EQ(rig.hub.privateMessages()[i].text,
              "Asked uTorrent to add 'http://t.example/" + users[i] + ".torrent'.");
  }
  ASSERT_TRUE(rig.runUntil([&] { return webui.answersSent() == 10; }, 15000));
  rig.loop.reset();
  webui.finish();
  std::vector<std::string> added;
  for (const std::string& request : webui.requests()) {
    const std::size_t at = request.find("&s=http%3A%2F%2Ft%2Eexample%2F");
    if (at != std::string::npos) added.push_back(request.substr(at + 30, 2));
  }
  EXPECT_EQ(added, users);
}

TEST(MainLoopBesideWebui, SlowLookUpOfTheHubDoesNotHoldTheLoop) {
  LoginRig rig;
  rig.settings.refreshMinutes = 0;
  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();
  const std::uint16_t port = rig.hub.port();
  rig.connectHub = [&, answered, port](const Clock& clock) {
    const Resolver slow = [answered, port](const std::string&, std::uint16_t) {
      answered.wait();
      std::vector<platform::SocketAddress> found(1);
      platform::numericAddress("127.0.0.1", port, found[0]);
      return found;
    };
    return std::make_unique<HubClient>(
        std::make_unique<TcpConnection>("hub.example", port, clock, slow), "hub.example",
        rig.settings.hubNick, clock);
  };
  rig.start();
  EXPECT_TRUE(rig.runUntil([&] { return rig.refreshesEnded >= 3; }))
      << "the loop went on while the name was looked up";
  EXPECT_EQ(rig.output.find("* Lost connection"), std::string::npos);
  answer.set_value();
  ASSERT_TRUE(rig.runUntil([&] { return rig.hub.accept(10); }));
  ASSERT_TRUE(rig.hub.sendLock());
  ASSERT_TRUE(rig.runUntilPrinted("<DCHUB> Joined the hub as '_Corvane'.\n")) << rig.output;
}

// A hub that speaks only the login, on the IPv6 loopback address.
TEST(MainLoopBesideWebui, LogsInOverIpv6Loopback) {
  test::LoopbackPeer hub(/*ipv6=*/true);
  if (hub.port() == 0) GTEST_SKIP() << "no IPv6 loopback on this machine";
  LoginRig rig;
  rig.settings.hubAddress = "::1";
  rig.settings.hubPort = hub.port();
  rig.connectHub = [&](const Clock& clock) {
    return std::make_unique<HubClient>("::1", hub.port(), rig.settings.hubNick, clock);
  };
  rig.start();
  ASSERT_TRUE(hub.accept());
  ASSERT_TRUE(hub.send("$Lock EXTENDEDPROTOCOLabc Pk=v6|"));
  ASSERT_TRUE(rig.runUntil([&] {
    hub.receiveSome(0);
    return hub.received().find("$ValidateNick _Corvane|") != std::string::npos;
  }));
  ASSERT_TRUE(hub.send("$Hello _Corvane|"));
  ASSERT_TRUE(rig.runUntilPrinted("<DCHUB> Joined the hub as '_Corvane'.\n")) << rig.output;
}

}  // namespace
}  // namespace corvane
