#include "webui/webui_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings.h"
#include "platform/tick.h"
#include "tests/support/loopback_webui.h"
#include "tests/support/status_recorder.h"
#include "tests/support/torrent_info_compare.h"

namespace corvane {
namespace {

using test::listEntry;
using test::listReply;
using test::LoopbackWebui;
using test::tokenPage;
using test::WebuiAnswer;

constexpr const char* guid = "6gHLsFQ7Dbk1G4Jo2e_R";
constexpr const char* rawToken = "Dg4k-ZbNfJ_uXGuW3yVm_4Nb0WJfoM1sQeDV8m4mD0A";

// A WebUI client against a loopback WebUI, its lines recorded.
struct WebuiRig {
  LoopbackWebui webui;
  test::StatusRecorder status;
  WebuiEndpoint endpoint{"127.0.0.1", webui.port(), "admin", "secret"};

  WebuiClient client() {
    return WebuiClient(endpoint, WebuiServices{platform::tickCount, status.output()});
  }
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(webui.port()) + "\r\n"; }
  // The request bytes for `path`, with a Cookie line when `cookies` is set.
  std::string request(const std::string& path, const std::string& cookies) const {
    std::string bytes = "GET " + path + " HTTP/1.1\r\n" + host() +
                        "Connection: close\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n";
    if (!cookies.empty()) bytes += "Cookie: " + cookies + "\r\n";
    return bytes + "\r\n";
  }
};

TorrentSnapshot lastGoodSnapshot() {
  return {{"Old", {"Old", "kept", 500}}};
}

TEST(WebuiClientFetchToken, ReturnsTokenEncodedForThePathWithItsCookies) {
  struct Row {
    std::string page;
    std::string token;
    std::string cookies;
  };
  const Row rows[] = {
      {tokenPage(rawToken, guid), rawToken, std::string("GUID=") + guid},
      {tokenPage("a+b/c=", ""), "a%2Bb%2Fc%3D", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.token);
    WebuiRig rig;
    rig.webui.serve({WebuiAnswer::closeAfter(row.page)});
    WebuiToken token;
    EXPECT_TRUE(rig.client().fetchToken(token));
    rig.webui.finish();
    EXPECT_EQ(token.token, row.token);
    EXPECT_EQ(token.cookies, row.cookies);
    EXPECT_EQ(rig.status.transcript, "");
    ASSERT_EQ(rig.webui.requests().size(), 1u);
    EXPECT_EQ(rig.webui.requests()[0], rig.request("/gui/token.html", ""));
  }
}

TEST(WebuiClientFetchToken, PageWithoutTokenFailsAndLeavesTokenAlone) {
  const std::string pages[] = {
      test::httpReply("401 Unauthorized", {"WWW-Authenticate: Basic realm=\"WebUI\""},
                      "invalid request"),
      tokenPage("", guid),
  };
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    WebuiRig rig;
    rig.webui.serve({WebuiAnswer::closeAfter(page)});
    WebuiToken token{"before", "c=1"};
    EXPECT_FALSE(rig.client().fetchToken(token));
    rig.webui.finish();
    EXPECT_EQ(token.token, "before");
    EXPECT_EQ(token.cookies, "c=1");
    EXPECT_EQ(rig.status.transcript, "{R}* Couldn't get an authentication token from the WebUI!\n");
  }
}

TEST(WebuiClientFetchTorrentList, SendsTokenWithItsCookieAndFillsSnapshot) {
  WebuiRig rig;
  rig.webui.serve({WebuiAnswer::closeAfter(tokenPage(rawToken, guid)),
                   WebuiAnswer::closeAfter(listReply(
                       {listEntry({"Big.Buck.Bunny.1080p", 1000, "films"}),
                        listEntry({"debian-12.iso", 437, ""})}))});
  TorrentSnapshot snapshot = lastGoodSnapshot();
  EXPECT_TRUE(rig.client().fetchTorrentList(snapshot));
  rig.webui.finish();
  EXPECT_EQ(rig.status.transcript, "{R}* Retrieved list of 2 torrents.\n");
  const TorrentSnapshot expected = {
      {"Big.Buck.Bunny.1080p", {"Big.Buck.Bunny.1080p", "films", 1000}},
      {"debian-12.iso", {"debian-12.iso", "", 437}}};
  EXPECT_EQ(snapshot, expected);
  const std::vector<std::string> requests = {
      rig.request("/gui/token.html", ""),
      rig.request(std::string("/gui/?list=1&token=") + rawToken, std::string("GUID=") + guid)};
  EXPECT_EQ(rig.webui.requests(), requests);
  EXPECT_FALSE(rig.webui.extraConnection());
}

TEST(WebuiClientFetchTorrentList, SendsNoCookieLineWhenTokenPageSetNone) {
  WebuiRig rig;
  rig.endpoint.password.clear();
  rig.webui.serve({WebuiAnswer::closeAfter(tokenPage("tok", "")),
                   WebuiAnswer::closeAfter(listReply({}))});
  TorrentSnapshot snapshot = lastGoodSnapshot();
  EXPECT_TRUE(rig.client().fetchTorrentList(snapshot));
  rig.webui.finish();
  EXPECT_TRUE(snapshot.empty());
  EXPECT_EQ(rig.status.transcript, "{R}* Retrieved list of 0 torrents.\n");
  ASSERT_EQ(rig.webui.requests().size(), 2u);
  EXPECT_EQ(rig.webui.requests()[1], "GET /gui/?list=1&token=tok HTTP/1.1\r\n" + rig.host() +
                                         "Connection: close\r\n\r\n");
}

TEST(WebuiClientFetchTorrentList, ReadsOnlyTheJsonBetweenTheOuterBraces) {
  WebuiRig rig;
  const std::string body =
      "while(1);\n" + test::listBody({listEntry({"one", 999, "l"})}) + "\n<!-- } -->";
  rig.webui.serve({WebuiAnswer::closeAfter(tokenPage("tok", guid)),
                   WebuiAnswer::closeAfter(test::httpReply("200 OK", {}, body))});
  TorrentSnapshot snapshot;
  EXPECT_TRUE(rig.client().fetchTorrentList(snapshot));
  rig.webui.finish();
  EXPECT_EQ(snapshot, (TorrentSnapshot{{"one", {"one", "l", 999}}}));
}

TEST(WebuiClientFetchTorrentList, ReportsEachFailureAndKeepsTheLastGoodSnapshot) {
  const WebuiAnswer token = WebuiAnswer::closeAfter(tokenPage(rawToken, guid));
  const auto list = [](const std::string& body) {
    return WebuiAnswer::closeAfter(test::httpReply("200 OK", {"Content-Type: text/plain"}, body));
  };
  const std::string malformed = "{RI}* Malformed JSON response!\n";
  const std::string good = listEntry({"good", 1000, ""});
  struct Row {
    const char* what;
    std::vector<WebuiAnswer> script;  // empty: nothing listens
    std::string transcript;
  };
  const Row rows[] = {
      {"token request refused", {}, "{R}* No response from the server!\n"},
      {"token request closed unanswered", {WebuiAnswer::closeAfter("")},
       "{R}* No response from the server!\n"},
      {"authentication refused",
       {WebuiAnswer::closeAfter(test::httpReply("401 Unauthorized", {}, "invalid request"))},
       "{R}* Couldn't get an authentication token from the WebUI!\n"},
      {"list request closed unanswered", {token, WebuiAnswer::closeAfter("")},
       "{R}* No response from the server!\n{R}* Couldn't get the list of torrents!\n"},
      {"list reply without any brace",
       {token, WebuiAnswer::closeAfter(test::httpReply("400 ERROR", {}, "invalid request"))},
       "{RI}* Failed to parse JSON!\n{R}* The following JSON failed to parse:\n\n"},
      {"list reply cut short, control bytes shown harmless",
       {token, list("{\"build\":25406,\"torrents\":[[\"evil\x1b[2J\",201")},
       "{RI}* Failed to parse JSON!\n{R}* The following JSON failed to parse:\n"
       "{\"build\":25406,\"torrents\":[[\"evil^[[2J\",201\n"},
      {"no torrents key", {token, list("{\"build\":25406,\"label\":[]}")}, malformed},
      {"torrents not an array", {token, list("{\"build\":25406,\"torrents\":7}")}, malformed},
      {"entry not an array", {token, list("{\"torrents\":[" + good + ",\"x\"]}")}, malformed},
      {"entry of eleven elements",
       {token, list("{\"torrents\":[[\"h\",201,\"n\",1,1000,1,1,1,1,1,1]]}")}, malformed},
      {"name not a string",
       {token, list("{\"torrents\":[[\"h\",201,42,1,1000,1,1,1,1,1,1,\"\"]]}")}, malformed},
      {"label not a string",
       {token, list("{\"torrents\":[[\"h\",201,\"n\",1,1000,1,1,1,1,1,1,[]]]}")}, malformed},
      {"progress not a number",
       {token, list("{\"torrents\":[[\"h\",201,\"n\",1,\"done\",1,1,1,1,1,1,\"\"]]}")}, malformed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WebuiRig rig;
    if (row.script.empty()) rig.endpoint.port = LoopbackWebui::closedPort();
    rig.webui.serve(row.script);
    TorrentSnapshot snapshot = lastGoodSnapshot();
    EXPECT_FALSE(rig.client().fetchTorrentList(snapshot));
    rig.webui.finish();
    EXPECT_EQ(rig.status.transcript, row.transcript);
    EXPECT_EQ(snapshot, lastGoodSnapshot());
    EXPECT_TRUE(rig.webui.servedAll());
    EXPECT_FALSE(rig.webui.extraConnection());
  }
}

TEST(WebuiClientAddTorrentUrl, SendsEncodedUrlWithTokenAndCookieWhateverTheAnswer) {
  const std::string url = "http://tracker.example/get.php?id=12&name=A b.torrent";
  const std::string path = std::string("/gui/?token=") + rawToken +
                           "&action=add-url&s=http%3A%2F%2Ftracker%2Eexample%2Fget%2Ephp%3Fid%3D12"
                           "%26name%3DA%20b%2Etorrent";
  struct Row {
    const char* what;
    WebuiAnswer answer;
    std::string transcript;
  };
  const Row rows[] = {
      {"accepted", WebuiAnswer::closeAfter(test::httpReply("200 OK", {}, "{\"build\":25406}")),
       ""},
      {"rejected", WebuiAnswer::closeAfter(test::httpReply("400 ERROR", {}, "invalid request")),
       ""},
      {"unanswered", WebuiAnswer::closeAfter(""), "{R}* No response from the server!\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WebuiRig rig;
    rig.webui.serve({WebuiAnswer::closeAfter(tokenPage(rawToken, guid)), row.answer});
    EXPECT_TRUE(rig.client().addTorrentUrl(url));
    rig.webui.finish();
    EXPECT_EQ(rig.status.transcript, row.transcript);
    const std::vector<std::string> requests = {rig.request("/gui/token.html", ""),
                                               rig.request(path, std::string("GUID=") + guid)};
    EXPECT_EQ(rig.webui.requests(), requests);
  }
}

TEST(WebuiClientAddTorrentUrl, WithoutTokenRequestsNothingMore) {
  WebuiRig rig;
  rig.webui.serve({WebuiAnswer::closeAfter(test::httpReply("401 Unauthorized", {}, ""))});
  EXPECT_FALSE(rig.client().addTorrentUrl("http://x/y.torrent"));
  rig.webui.finish();
  EXPECT_EQ(rig.status.transcript, "{R}* Couldn't get an authentication token from the WebUI!\n");
  EXPECT_EQ(rig.webui.requests().size(), 1u);
  EXPECT_FALSE(rig.webui.extraConnection());
}

// The program's entry points use the WebUI of the settings and the console.
TEST(WebuiOperations, UseTheConfiguredWebuiAndPrintOnStandardOutput) {
  const Settings saved = globalSettings;
  LoopbackWebui webui;
  globalSettings = defaultSettings();
  globalSettings.webuiPort = webui.port();
  webui.serve({WebuiAnswer::closeAfter(tokenPage("tok", guid)),
               WebuiAnswer::closeAfter(listReply({listEntry({"n", 1000, ""})})),
               WebuiAnswer::closeAfter(tokenPage("tok", guid)),
               WebuiAnswer::closeAfter(test::httpReply("200 OK", {}, ""))});
  TorrentSnapshot snapshot;
  testing::internal::CaptureStdout();
  const bool listed = fetchTorrentList(snapshot);
  const bool added = addTorrentUrl("http://x/y.torrent");
  const std::string printed = testing::internal::GetCapturedStdout();
  webui.finish();
  globalSettings = saved;
  EXPECT_TRUE(listed);
  EXPECT_TRUE(added);
  EXPECT_EQ(printed, "* Retrieved list of 1 torrents.\n");
  EXPECT_EQ(snapshot.size(), 1u);
  ASSERT_EQ(webui.requests().size(), 4u);
  EXPECT_EQ(webui.requests()[3].substr(0, 54),
            "GET /gui/?token=tok&action=add-url&s=http%3A%2F%2Fx%2F");
  EXPECT_NE(webui.requests()[3].find("Cookie: GUID="), std::string::npos);
}

}  // namespace
}  // namespace corvane
