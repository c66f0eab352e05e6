// Runs the built corvane executable with a corvane.conf that points at a
// loopback test hub and a loopback WebUI, and watches it do its job.

#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"
#include "tests/support/loopback_webui.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_hub.h"

namespace corvane {
namespace {

using test::LoopbackWebui;
using test::WebuiAnswer;

constexpr std::uint32_t boundMs = 20000;

// `extraKeys`, when given, are further members of the top-level object,
// each followed by a comma; `hubKeys` further members of the DC group, each
// preceded by one.
std::string configFor(std::uint16_t webuiPort, std::uint16_t hubPort, int refreshMinutes,
                      const std::string& extraKeys = "", const std::string& hubKeys = "") {
  return "{" + extraKeys + R"("uTorrent": {"Address": "127.0.0.1", "Port": )" + std::to_string(webuiPort) +
         R"(, "User": "admin", "Pass": "pw"},
"DC": {"Address": "127.0.0.1", "Port": )" + std::to_string(hubPort) +
         R"(, "User": "Bot", "Pass": "")" + hubKeys + R"(},
"RefreshTimeMinutes": )" + std::to_string(refreshMinutes) +
         R"(, "UseColour": false, "AllowAddTorrentByPM": true})";
}

// corvane in a scratch folder, logged into `hub`.
struct RunningBridge {
  test::ScratchFolder folder;
  platform::ChildProcess corvane;

  RunningBridge(test::TestHub& hub, const LoopbackWebui& webui, int refreshMinutes,
                const std::string& extraKeys = "", const std::string& hubKeys = "") {
    folder.write("corvane.conf",
                 configFor(webui.port(), hub.port(), refreshMinutes, extraKeys, hubKeys));
    corvane = platform::ChildProcess::start(CORVANE_BINARY, folder.path().string());
    EXPECT_TRUE(hub.accept());
    EXPECT_TRUE(hub.sendLock());
  }

};

TEST(Bridge, AnnouncesAFinishedTorrentInTheHubsMainChat) {
  test::TestHub hub;
  LoopbackWebui webui;
  WebuiAnswer finished = WebuiAnswer::closeAfter(
      test::listReply({test::listEntry({"Big|Film $1.mkv", 1000, "Films"})}));
  finished.delayMs = 1000;  // the hub login is done by then
  webui.serve({WebuiAnswer::closeAfter(test::tokenPage("tok-1", "g1")),
               WebuiAnswer::closeAfter(test::listReply({test::listEntry({"Big|Film $1.mkv", 999, "Films"})})),
               WebuiAnswer::closeAfter(test::tokenPage("tok-2", "g2")), finished});
  RunningBridge bridge(hub, webui, 0);
  const std::string wire = "\"[Films] Big&#124;Film &#36;1.mkv\" has finished downloading.";
  const bool announced = test::stepHubUntil(hub, boundMs, [&] {
    return !hub.mainChat().empty() && hub.mainChat().back() == wire;
  });
  bridge.corvane.readUntil("has finished downloading.", 2000);
  bridge.corvane.terminate();
  webui.finish();
  EXPECT_TRUE(announced) << bridge.corvane.output();
  EXPECT_TRUE(hub.loggedIn());
  EXPECT_FALSE(hub.dropped());
  EXPECT_NE(bridge.corvane.output().find("\"[Films] Big|Film $1.mkv\" has finished downloading."),
            std::string::npos);
}

TEST(Bridge, AddsATorrentLinkSentByPrivateMessage) {
  test::TestHub hub;
  LoopbackWebui webui;
  // The first refresh comes at start-up, then the add.
  webui.serve({WebuiAnswer::closeAfter(test::tokenPage("tok-1", "g1")),
               WebuiAnswer::closeAfter(test::listReply({})),
               WebuiAnswer::closeAfter(test::tokenPage("tok-1", "g1")),
               WebuiAnswer::closeAfter(test::listReply({}))});
  RunningBridge bridge(hub, webui, 60);
  ASSERT_TRUE(test::stepHubUntil(hub, boundMs, [&] { return hub.loggedIn(); })) << bridge.corvane.output();
  const std::string link = "http://t.example/x.torrent";
  ASSERT_TRUE(hub.sendPrivateFrom("alice", "grab " + link));
  const bool answered = test::stepHubUntil(hub, boundMs, [&] { return !hub.privateMessages().empty(); });
  // The answer does not wait for the add, which follows.
  test::stepHubUntil(hub, boundMs, [&] { return webui.answersSent() == 4; });
  bridge.corvane.terminate();
  webui.finish();
  ASSERT_TRUE(answered) << bridge.corvane.output();
  EXPECT_EQ(hub.privateMessages()[0].recipient, "alice");
  EXPECT_EQ(hub.privateMessages()[0].text, "Asked uTorrent to add '" + link + "'.");
  bool addSeen = false;
  for (const std::string& request : webui.requests()) {
    addSeen = addSeen ||
              request.rfind("GET /gui/?token=tok-1&action=add-url&s=http%3A%2F%2Ft%2Eexample%2Fx%2Etorrent "
                            "HTTP/1.1\r\n", 0) == 0;
  }
  EXPECT_TRUE(addSeen);
}

// The optional settings at work: a nick not listed is refused, "!status"
// answers from the list read at start-up, and a listed nick's magnet link
// reaches add-url.
TEST(Bridge, ListedNicksAddMagnetLinksAndAnyoneMayAskForTheStatus) {
  test::TestHub hub;
  LoopbackWebui webui;
  webui.serve({WebuiAnswer::closeAfter(test::tokenPage("tok-1", "g1")),
               WebuiAnswer::closeAfter(test::listReply({test::listEntry({"Film.mkv", 455, "Films"})})),
               WebuiAnswer::closeAfter(test::tokenPage("tok-2", "g2")),
               WebuiAnswer::closeAfter(test::listReply({}))});
  RunningBridge bridge(hub, webui, 60,
                       R"("AddTorrentNicks": ["Alice"], "AcceptMagnetLinks": true, )"
                       R"("AllowStatusByPM": true, )");
  ASSERT_TRUE(test::stepHubUntil(hub, boundMs, [&] { return hub.loggedIn() && webui.answersSent() >= 2; }))
      << bridge.corvane.output();
  const std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
  ASSERT_TRUE(hub.sendPrivateFrom("mallory", "http://t.example/x.torrent"));
  ASSERT_TRUE(hub.sendPrivateFrom("mallory", "!status"));
  ASSERT_TRUE(hub.sendPrivateFrom("alice", magnet));
  const bool answered = test::stepHubUntil(hub, boundMs, [&] { return hub.privateMessages().size() >= 3; });
  test::stepHubUntil(hub, boundMs, [&] { return webui.answersSent() == 4; });
  bridge.corvane.readUntil("* Torrents may be added by: Alice.", 2000);
  bridge.corvane.terminate();
  webui.finish();
  ASSERT_TRUE(answered) << bridge.corvane.output();
  EXPECT_NE(bridge.corvane.output().find("* Torrents may be added by: Alice."), std::string::npos)
      << bridge.corvane.output();
  const std::vector<test::TestHubPrivate>& sent = hub.privateMessages();
  EXPECT_EQ(sent[0].recipient, "mallory");
  EXPECT_EQ(sent[0].text, "You may not add torrents here.");
  EXPECT_EQ(sent[1].recipient, "mallory");
  EXPECT_EQ(sent[1].text, "1 of 1 torrents downloading: Film.mkv (45.5%)");
  EXPECT_EQ(sent[2].recipient, "alice");
  EXPECT_EQ(sent[2].text, "Asked uTorrent to add '" + magnet + "'.");
  std::size_t adds = 0;
  for (const std::string& request : webui.requests()) {
    if (request.find("action=add-url") == std::string::npos) continue;
    ++adds;
    EXPECT_EQ(request.rfind("GET /gui/?token=tok-2&action=add-url&s=magnet%3A%3Fxt%3Durn%3Abtih%3A", 0), 0u)
        << request;
  }
  EXPECT_EQ(adds, 1u) << "the refused link is never added";
}

// A hub that speaks CP1251: its name and a user's nick come in its bytes
// and show as UTF-8 on the console; a Cyrillic torrent name from the WebUI
// is announced in its bytes; that user's private message is answered to
// the nick as the hub spells it, the answer's Cyrillic in its bytes too.
TEST(Bridge, SpeaksTheHubsCodePage) {
  const std::string vasya = "\xC2\xE0\xF1\xFF";  // "Вася"
  test::TestHub hub;
  hub.hubName = "\xD5\xE0\xE1 \xB9" "1";  // "Хаб №1"
  hub.users.push_back({vasya, "<DC V:2>", "Cable\x01", "0"});
  LoopbackWebui webui;
  const std::string film = "Фильм $1.mkv";
  const std::string book = "Книга";
  WebuiAnswer finished = WebuiAnswer::closeAfter(test::listReply(
      {test::listEntry({film, 1000, "Кино"}), test::listEntry({book, 500, "Кино"})}));
  finished.delayMs = 1000;  // the hub login is done by then
  webui.serve({WebuiAnswer::closeAfter(test::tokenPage("tok-1", "g1")),
               WebuiAnswer::closeAfter(test::listReply(
                   {test::listEntry({film, 999, "Кино"}), test::listEntry({book, 500, "Кино"})})),
               WebuiAnswer::closeAfter(test::tokenPage("tok-2", "g2")), finished});
  RunningBridge bridge(hub, webui, 0, R"("AllowStatusByPM": true, )", R"(, "Encoding": "cp1251")");
  // "[Кино] Фильм $1.mkv" has finished downloading.
  const std::string wire =
      "\"[\xCA\xE8\xED\xEE] \xD4\xE8\xEB\xFC\xEC &#36;1.mkv\" has finished downloading.";
  const bool announced = test::stepHubUntil(hub, boundMs, [&] {
    return !hub.mainChat().empty() && hub.mainChat().back() == wire;
  });
  ASSERT_TRUE(hub.sendPrivateFrom(vasya, "!status"));
  const bool answered = test::stepHubUntil(hub, boundMs, [&] { return !hub.privateMessages().empty(); });
  bridge.corvane.readUntil("<Вася (private)> !status", 2000);
  bridge.corvane.terminate();
  webui.finish();
  EXPECT_TRUE(announced) << bridge.corvane.output();
  ASSERT_TRUE(answered) << bridge.corvane.output();
  EXPECT_EQ(hub.privateMessages()[0].recipient, vasya);
  // "1 of 2 torrents downloading: Книга (50.0%)"
  EXPECT_EQ(hub.privateMessages()[0].text,
            "1 of 2 torrents downloading: \xCA\xED\xE8\xE3\xE0 (50.0%)");
  EXPECT_FALSE(hub.dropped());
  const std::string& output = bridge.corvane.output();
  EXPECT_NE(output.find("Now talking on 'Хаб №1'."), std::string::npos) << output;
  EXPECT_NE(output.find("\"[Кино] Фильм $1.mkv\" has finished downloading."), std::string::npos)
      << output;
  EXPECT_NE(output.find("<Вася (private)> !status"), std::string::npos) << output;
}

}  // namespace
}  // namespace corvane
