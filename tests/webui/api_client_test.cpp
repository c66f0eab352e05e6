/*
 * Runs whole ApiClient exchanges over loopback against a scripted server and checks what they
 * leave behind: the request bytes, the parsed list or the taken flag, and the status transcript.
 * Each test scripts its ApiRig's server first, then has the rig make a client, pump it until idle,
 * destroy it and finish the server. The recordings are compared only after that, when nothing
 * writes to them any more. The cases cover the cookie login of qBittorrent, the 409 session id of
 * Transmission, kept connections, reply framing, and lists that don't parse.
 */
#include "webui/api_client.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/tick.h"
#include "tests/support/blocking_webui.h"
#include "tests/support/loopback_webui.h"
#include "tests/support/status_recorder.h"
#include "tests/support/torrent_info_compare.h"
#include "webui/qbittorrent_api.h"
#include "webui/transmission_api.h"

namespace corvane {
namespace {

using test::httpReply;
using test::LoopbackWebui;
using test::WebuiAnswer;

// Must parse to the same snapshot as filmHalfDone: a progress of 0.5 becomes 500 there, and the
// category becomes the label.
constexpr const char* oneTorrent =
    R"([{"hash":"8c4a","name":"Film.mkv","progress":0.5,"completion_on":0,"category":"Films"}])";
// The same torrent in Transmission's fields. Both texts have to describe equal torrents, because
// the tests of either API compare with the one filmHalfDone.
constexpr const char* oneTransmissionTorrent =
    R"({"arguments":{"torrents":[{"hashString":"8c4a","name":"Film.mkv","percentDone":0.5,)"
    R"("doneDate":0,"labels":["Films"]}]},"result":"success"})";

// Returns what the callback reported, or false if it never ran. On failure `snapshot` keeps its
// old contents, since the list is moved out only when ok is true.
bool refresh(ApiClient& client, TorrentSnapshot& snapshot) {
  bool fetched = false;
  EXPECT_TRUE(client.queueRefresh([&](bool ok, TorrentSnapshot& list) {
    fetched = ok;
    if (ok) snapshot = std::move(list);
  }));
  // The callback holds references to `fetched` and `snapshot`, so this function must not return
  // before the client is idle: a later call would write into a dead local.
  test::pumpUntil(client, [&client] { return client.isIdle(); });
  return fetched;
}

// Works like refresh(): the callback writes into a local, so the pump to idle has to come before
// the return. A callback that never runs counts as not added.
bool add(ApiClient& client, const std::string& url) {
  bool added = false;
  EXPECT_TRUE(client.queueAdd(url, [&](bool ok) { added = ok; }));
  test::pumpUntil(client, [&client] { return client.isIdle(); });
  return added;
}

// A qBittorrent or Transmission client against a loopback server, its lines
// recorded.
struct ApiRig {
  LoopbackWebui server;
  test::StatusRecorder status;
  // Members are initialised in the order they are declared, and this one asks the server for its
  // port, so `server` has to stay above it.
  WebuiEndpoint endpoint{"127.0.0.1", server.port(), "admin", "secret"};

  // The client runs on the real tick, so its time limits pass in real time. Its lines go to
  // `status`, whose transcript the tests read once the client is gone.
  std::unique_ptr<ApiClient> client(std::unique_ptr<TorrentApi> api) {
    return std::make_unique<ApiClient>(std::move(api), endpoint,
                                       WebuiServices{platform::tickCount, status.output()});
  }
  // The server answers the requests with `replies` in turn, on one
  // connection, and stalls after the last.
  void serveInTurn(const std::vector<std::string>& replies) {
    std::vector<WebuiAnswer> script;
    for (const std::string& reply : replies) script.push_back(WebuiAnswer::thenNext(reply));
    // No answer follows the last one, so its step to the next is replaced by a stall. `replies`
    // must hold at least one entry, because back() of an empty vector is undefined.
    script.back().then = WebuiAnswer::Then::Stall;
    server.serve(script);
  }
  // A client of `api` refreshes once into each of `lists` in turn; then the
  // client is gone and the server has finished, so all they recorded may be
  // checked. True when every refresh fetched its list.
  bool refreshInto(std::unique_ptr<TorrentApi> api, std::initializer_list<TorrentSnapshot*> lists) {
    auto running = client(std::move(api));
    bool fetched = true;
    // refresh() stands on the left of && so that it runs for each list even after an earlier
    // failure; the other way round, one failure would skip the remaining refreshes.
    for (TorrentSnapshot* list : lists) fetched = refresh(*running, *list) && fetched;
    // The client goes first and takes its kept connection with it. The server may be stalling on
    // that connection after its last answer when finish() is called.
    running.reset();
    server.finish();
    return fetched;
  }
  // The same for one add of `url`: true when the link was taken.
  bool addOnce(std::unique_ptr<TorrentApi> api, const std::string& url) {
    auto running = client(std::move(api));
    const bool added = add(*running, url);
    running.reset();
    server.finish();
    return added;
  }
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"; }
  std::string referer() const {
    return "Referer: http://127.0.0.1:" + std::to_string(server.port()) + "/\r\n";
  }
  // The length is written out by hand: "username=admin" is 14 bytes, the ampersand 1 and
  // "password=secret" 15, which makes 30. Another user or password in `endpoint` needs a new
  // number here.
  std::string qbLogin() const {
    return "POST /api/v2/auth/login HTTP/1.1\r\n" + host() + referer() +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 30\r\n\r\n"
           "username=admin&password=secret";
  }
  // `cookie` is the whole pair, such as "SID=abc". The order of the headers counts, since the
  // tests compare requests byte for byte.
  std::string qbList(const std::string& cookie) const {
    return "GET /api/v2/torrents/info HTTP/1.1\r\n" + host() + referer() + "Cookie: " + cookie +
           "\r\n\r\n";
  }
  // An empty `sessionId` leaves the header out, as in a client's first request, before a 409 has
  // given it an id. The Authorization value belongs to the user and password in `endpoint` and has
  // to change with them.
  std::string rpc(const std::string& sessionId, const std::string& body) const {
    std::string bytes = "POST /transmission/rpc HTTP/1.1\r\n" + host() +
                        "Authorization: Basic YWRtaW46c2VjcmV0\r\n";
    if (!sessionId.empty()) bytes += "X-Transmission-Session-Id: " + sessionId + "\r\n";
    return bytes + "Content-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }
};

// Compared byte for byte, so the order of the fields counts as much as their names: a field added
// to the client's request has to be added here at the same place.
const std::string transmissionListBody =
    R"({"method":"torrent-get","arguments":{"fields":["hashString","name","percentDone","doneDate","labels"]}})";

// The attributes after the first semicolon must not come back: with "abc" the next request carries
// just "Cookie: SID=abc". The lower-case header name checks that it is matched without regard to
// case.
std::string loginOk(const std::string& sid) {
  return httpReply("200 OK", {"set-cookie: SID=" + sid + "; HttpOnly; path=/; SameSite=Strict"},
                   "Ok.");
}
// The id the client needs is in the header; the body is only the page that goes with the status.
std::string conflict(const std::string& id) {
  return httpReply("409 Conflict", {"X-Transmission-Session-Id: " + id}, "<h1>409: Conflict</h1>");
}

// The progress is in thousandths, so 0.5 in the replies is 500 here.
const TorrentSnapshot filmHalfDone = test::snapshotOf({{"Film.mkv", "Films", 500, 0.0, "8c4a"}});

TEST(QbittorrentClient, LogsInOnceAndListsOverOneKeptConnection) {
  ApiRig rig;
  // Three answers for two refreshes: the login, then one list each. The second refresh has to
  // reuse both the session and the connection the first one left.
  rig.server.serve({WebuiAnswer::thenNext(loginOk("abc")),
                    WebuiAnswer::thenNext(httpReply("200 OK", {}, oneTorrent)),
                    WebuiAnswer::keepOpenAfter(httpReply("200 OK", {}, oneTorrent))});
  TorrentSnapshot first;
  TorrentSnapshot second;
  EXPECT_TRUE(rig.refreshInto(std::make_unique<QbittorrentApi>(), {&first, &second}));
  EXPECT_EQ(first, filmHalfDone);
  EXPECT_EQ(second, filmHalfDone);
  EXPECT_EQ(rig.status.transcript,
            "{R}* Retrieved list of 1 torrents.\n{R}* Retrieved list of 1 torrents.\n");
  // The login stands once, at the front, and both list requests carry the cookie it returned.
  const std::vector<std::string> requests = {rig.qbLogin(), rig.qbList("SID=abc"),
                                             rig.qbList("SID=abc")};
  EXPECT_EQ(rig.server.requests(), requests);
  EXPECT_EQ(rig.server.connections(), 1);
  EXPECT_FALSE(rig.server.extraConnection());
}

// A 403 on a request means the session ended: one new login, then the
// request again; a login refused (by its body or a ban) ends the refresh.
TEST(QbittorrentClient, LogsInAgainOnceAfterA403AndTellsARefusedLogin) {
  const std::string forbidden = httpReply("403 Forbidden", {}, "Forbidden");
  const std::string banned = httpReply(
      "403 Forbidden", {},
      "Your IP address has been banned after too many failed authentication attempts.");
  // Ends the transcript of each failed refresh below, after the line that names the refused login.
  const std::string noList = "{R}* Couldn't get the list of torrents!\n";
  struct Row {
    const char* what;
    std::vector<std::string> replies;
    bool fetched;
    std::string transcript;
  };
  // The status in the message is that of the refusing reply, so a wrong password shows HTTP 200:
  // there only the body "Fails." tells it. In the fourth row the second 403 comes after a fresh
  // login, and it is told as a refused login instead of starting a third.
  const Row rows[] = {
      {"session ended, new login",
       {loginOk("one"), forbidden, loginOk("two"), httpReply("200 OK", {}, oneTorrent)},
       true,
       "{R}* Retrieved list of 1 torrents.\n"},
      {"wrong password",
       {httpReply("200 OK", {}, "Fails.")},
       false,
       "{R}* The WebUI refused the login (HTTP 200): check User and Pass.\n" + noList},
      {"banned", {banned}, false,
       "{R}* The WebUI refused the login (HTTP 403): check User and Pass.\n" + noList},
      {"403 again after the new login",
       {loginOk("one"), forbidden, loginOk("two"), forbidden},
       false,
       "{R}* The WebUI refused the login (HTTP 403): check User and Pass.\n" + noList},
      {"foreign origin", {httpReply("401 Unauthorized", {}, "")}, false,
       "{R}* The WebUI refused the login (HTTP 401): check User and Pass.\n" + noList},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ApiRig rig;
    rig.serveInTurn(row.replies);
    TorrentSnapshot snapshot;
    EXPECT_EQ(rig.refreshInto(std::make_unique<QbittorrentApi>(), {&snapshot}), row.fetched);
    EXPECT_EQ(rig.status.transcript, row.transcript);
    // One request for each scripted reply: a refused login must not be followed by a request for
    // the list, and a second 403 must not be followed by another login.
    EXPECT_EQ(rig.server.requests().size(), row.replies.size());
    // Four replies mean login, list, login, list, so index 3 is the repeated list request. It has
    // to carry the new cookie, not the "SID=one" of the ended session.
    if (row.replies.size() == 4) {
      EXPECT_EQ(rig.server.requests()[3], rig.qbList("SID=two"));
    }
  }
}

TEST(QbittorrentClient, AddsByUrlAndTakesOnlyOk) {
  const std::string url = "magnet:?xt=urn:btih:8c4a&dn=A B";
  struct Row {
    std::string reply;
    bool added;
  };
  // The status alone doesn't decide: the second row is a 200 too, but its body isn't "Ok.", so the
  // link counts as not taken.
  const Row rows[] = {
      {httpReply("200 OK", {}, "Ok."), true},
      {httpReply("200 OK", {}, "Fails."), false},
      {httpReply("415 Unsupported Media Type", {}, "Torrent file is not valid."), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reply);
    ApiRig rig;
    rig.server.serve({WebuiAnswer::thenNext(loginOk("abc")), WebuiAnswer::keepOpenAfter(row.reply)});
    EXPECT_EQ(rig.addOnce(std::make_unique<QbittorrentApi>(), url), row.added);
    // A link that was taken prints nothing. The failure line shows the link as the caller gave it,
    // not in its percent-encoded form.
    EXPECT_EQ(rig.status.transcript, row.added ? "" : "{R}* Couldn't add " + url + ".\n");
    // An assertion that stops the test, because the next check reads index 1.
    ASSERT_EQ(rig.server.requests().size(), 2u);
    // The link is one form value, so its own separators are encoded: the ampersand as %26, without
    // which "dn" would become a form field of its own, and the space as %20.
    const std::string body = "urls=magnet%3A%3Fxt%3Durn%3Abtih%3A8c4a%26dn%3DA%20B";
    EXPECT_EQ(rig.server.requests()[1],
              "POST /api/v2/torrents/add HTTP/1.1\r\n" + rig.host() + rig.referer() +
                  "Cookie: SID=abc\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                  "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
}

// The 409 handshake: the id of a 409 goes on every later request, and a new
// one replaces it whenever the daemon hands one out.
TEST(TransmissionClient, ResendsWithTheSessionIdOfEach409) {
  ApiRig rig;
  const std::string list = httpReply("200 OK", {}, oneTransmissionTorrent);
  rig.server.serve({WebuiAnswer::thenNext(conflict("first")), WebuiAnswer::thenNext(list),
                    WebuiAnswer::thenNext(conflict("second")), WebuiAnswer::keepOpenAfter(list)});
  TorrentSnapshot first;
  TorrentSnapshot second;
  EXPECT_TRUE(rig.refreshInto(std::make_unique<TransmissionApi>(), {&first, &second}));
  EXPECT_EQ(first, filmHalfDone);
  EXPECT_EQ(second, filmHalfDone);
  // Traced through the script: the first refresh sends no id, gets "first" and repeats with it.
  // The second starts with "first", gets "second" and repeats with that, so two refreshes make
  // four requests.
  const std::vector<std::string> requests = {
      rig.rpc("", transmissionListBody), rig.rpc("first", transmissionListBody),
      rig.rpc("first", transmissionListBody), rig.rpc("second", transmissionListBody)};
  EXPECT_EQ(rig.server.requests(), requests);
  EXPECT_EQ(rig.server.connections(), 1);
}

TEST(TransmissionClient, EndsOnARefusedLoginOrA409ThatChangesNothing) {
  const std::string noList = "{R}* Couldn't get the list of torrents!\n";
  struct Row {
    const char* what;
    std::vector<std::string> replies;
    std::string transcript;
  };
  // A 409 is worth another request only if it brings a usable id that differs from the one just
  // sent. The last row shows the bound: requests go out with no id, with "a" and with "b", and the
  // third 409 ends the refresh although its id is new.
  const Row rows[] = {
      {"wrong password",
       {httpReply("401 Unauthorized", {}, "Unauthorized User. 1 unsuccessful login attempts.")},
       "{R}* The WebUI refused the login (HTTP 401): check User and Pass.\n" + noList},
      {"the same id again", {conflict("a"), conflict("a")}, noList},
      {"no id", {httpReply("409 Conflict", {}, "")}, noList},
      {"an id with a control byte", {conflict("a\x01b")}, noList},
      {"a new id every time", {conflict("a"), conflict("b"), conflict("c")}, noList},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ApiRig rig;
    rig.serveInTurn(row.replies);
    TorrentSnapshot snapshot;
    EXPECT_FALSE(rig.refreshInto(std::make_unique<TransmissionApi>(), {&snapshot}));
    EXPECT_EQ(rig.status.transcript, row.transcript);
    // Shows where the client stopped: one request for an id that is missing or unusable, two for a
    // repeated id, three when the id keeps changing.
    EXPECT_EQ(rig.server.requests().size(), row.replies.size());
  }
}

TEST(TransmissionClient, AddsTheLinkAsAJsonStringAndTakesAddedOrDuplicate) {
  const std::string url = "http://t.example/a \"b\".torrent";
  struct Row {
    std::string body;
    bool added;
  };
  // A result of "success" isn't enough: the fourth row has it, but neither torrent-added nor
  // torrent-duplicate, and the link counts as not taken.
  const Row rows[] = {
      {R"({"arguments":{"torrent-added":{"hashString":"8c4a","id":1,"name":"a"}},"result":"success"})",
       true},
      {R"({"arguments":{"torrent-duplicate":{"hashString":"8c4a","id":1,"name":"a"}},"result":"success"})",
       true},
      {R"({"arguments":{},"result":"invalid or corrupt torrent file"})", false},
      {R"({"arguments":{},"result":"success"})", false},
      {"not json", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    ApiRig rig;
    rig.server.serve({WebuiAnswer::keepOpenAfter(httpReply("200 OK", {}, row.body))});
    EXPECT_EQ(rig.addOnce(std::make_unique<TransmissionApi>(), url), row.added);
    EXPECT_EQ(rig.status.transcript, row.added ? "" : "{R}* Couldn't add " + url + ".\n");
    // The expected body is a raw string, so each backslash before a quote is really sent, while in
    // `url` it is only C++ escaping. The daemon answers 200 at once here, so there is a single
    // request without an id.
    const std::vector<std::string> requests = {rig.rpc(
        "", R"({"method":"torrent-add","arguments":{"filename":"http://t.example/a \"b\".torrent"}})")};
    EXPECT_EQ(rig.server.requests(), requests);
  }
}

// A peer may close a kept connection while it is idle: the next request
// goes once more on a new connection, without a line; a second failure is
// told as any failed exchange is.
TEST(ApiClientKeptConnection, ReconnectsOnceWhenThePeerClosedIt) {
  const std::string list = httpReply("200 OK", {}, oneTorrent);
  struct Row {
    const char* what;
    std::vector<WebuiAnswer> script;
    bool fetched;
    std::string transcript;
    int connections;
  };
  // The first answer is the reply to the login in each row. The last row's server announces the
  // close but stalls instead, so the client has to act on the header and open a new connection by
  // itself. That reply sets no cookie, and the list is still fetched.
  const Row rows[] = {
      {"closed after the login",
       {WebuiAnswer::closeAfter(loginOk("abc")), WebuiAnswer::keepOpenAfter(list)},
       true,
       "{R}* Retrieved list of 1 torrents.\n",
       2},
      {"closed after the login, then nothing on the new connection",
       {WebuiAnswer::closeAfter(loginOk("abc")), WebuiAnswer::closeAfter("")},
       false,
       "{R}* No response from the server!\n{R}* Couldn't get the list of torrents!\n",
       2},
      {"the peer says it closes",
       {WebuiAnswer::stallAfter(httpReply("200 OK", {"Connection: close"}, "Ok.")),
        WebuiAnswer::keepOpenAfter(list)},
       true,
       "{R}* Retrieved list of 1 torrents.\n",
       2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ApiRig rig;
    rig.server.serve(row.script);
    TorrentSnapshot snapshot;
    EXPECT_EQ(rig.refreshInto(std::make_unique<QbittorrentApi>(), {&snapshot}), row.fetched);
    EXPECT_EQ(rig.status.transcript, row.transcript);
    EXPECT_EQ(rig.server.connections(), row.connections);
    // Rules out a third connection, above all in the second row, where the retry has failed as
    // well.
    EXPECT_FALSE(rig.server.extraConnection());
  }
}

// The list is read as it arrives, however the reply is framed and cut.
TEST(ApiClientRefresh, ReadsTheListInEveryFramingAndCut) {
  struct Row {
    const char* what;
    WebuiAnswer list;
  };
  // Pieces this small cut through the status line, header names and JSON strings, so the reader
  // has to carry its state from one read to the next. The last row ends its lines with "\n" alone
  // and counts its Content-Length from the body.
  const Row rows[] = {
      {"Content-Length, in pieces of 7",
       WebuiAnswer::keepOpenAfter(httpReply("200 OK", {"Content-Type: application/json"},
                                            oneTransmissionTorrent))
           .inPiecesOf(7)},
      {"chunked, in pieces of 5",
       WebuiAnswer::keepOpenAfter(test::chunkedReply("200 OK", {}, oneTransmissionTorrent, 16, true))
           .inPiecesOf(5)},
      {"head ended by bare line feeds",
       WebuiAnswer::keepOpenAfter("HTTP/1.1 200 OK\nContent-Length: " +
                                  std::to_string(std::string(oneTransmissionTorrent).size()) +
                                  "\n\n" + oneTransmissionTorrent)
           .inPiecesOf(3)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ApiRig rig;
    // One answer is enough for the whole refresh, because this API has no separate login request
    // and the server asks for no session id.
    rig.server.serve({row.list});
    TorrentSnapshot snapshot;
    EXPECT_TRUE(rig.refreshInto(std::make_unique<TransmissionApi>(), {&snapshot}));
    EXPECT_EQ(snapshot, filmHalfDone);
    EXPECT_EQ(rig.status.transcript, "{R}* Retrieved list of 1 torrents.\n");
  }
}

TEST(ApiClientRefresh, TellsAListThatIsNoJsonOrNotOfTheApisShape) {
  struct Row {
    std::string body;
    std::string transcript;
  };
  // Text that isn't JSON is repeated in the transcript. Valid JSON of another shape gets one line
  // only: an object where the list should be an array, or a torrent without its progress.
  const Row rows[] = {
      {"<html>Not Found</html>",
       "{RI}* Failed to parse JSON!\n{R}* The following JSON failed to parse:\n"
       "<html>Not Found</html>\n"},
      {R"({"torrents":[]})", "{RI}* Malformed JSON response!\n"},
      {R"([{"name":"no progress"}])", "{RI}* Malformed JSON response!\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    ApiRig rig;
    rig.server.serve({WebuiAnswer::thenNext(loginOk("abc")),
                      WebuiAnswer::keepOpenAfter(httpReply("200 OK", {}, row.body))});
    TorrentSnapshot snapshot;
    EXPECT_FALSE(rig.refreshInto(std::make_unique<QbittorrentApi>(), {&snapshot}));
    EXPECT_EQ(rig.status.transcript, row.transcript);
  }
}

}  // namespace
}  // namespace corvane
