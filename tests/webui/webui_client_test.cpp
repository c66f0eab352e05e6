/*
 * Drives a WebUI client against a scripted loopback server and checks the request bytes, the
 * status lines printed and what callers get back. An operation, be it a list refresh or the adding
 * of a link, first fetches the token page and then sends its own request with that token and
 * cookie, so one that runs to its end uses up two scripted answers. Tests that script the server
 * call serve(), run the client until it is done, then call finish() before reading what was
 * requested. Fake clocks tied to the number of answers sent bring on time-outs without real
 * waiting.
 */
#include "webui/webui_client.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/settings.h"
#include "net/wait_set.h"
#include "platform/tick.h"
#include "tests/support/blocking_webui.h"
#include "tests/support/loopback_webui.h"
#include "tests/support/status_recorder.h"
#include "tests/support/torrent_info_compare.h"

namespace corvane {
namespace {

using test::listEntry;
using test::nameHash;
using test::listReply;
using test::LoopbackWebui;
using test::tokenPage;
using test::WebuiAnswer;

constexpr const char* guid = "6gHLsFQ7Dbk1G4Jo2e_R";
// Holds only letters, digits, "-" and "_", which the path encoding leaves alone, so expected
// request lines can contain it as it stands. A token with other characters would have to be
// written there in its encoded form.
constexpr const char* rawToken = "Dg4k-ZbNfJ_uXGuW3yVm_4Nb0WJfoM1sQeDV8m4mD0A";

// A WebUI client against a loopback WebUI, its lines recorded.
struct WebuiRig {
  LoopbackWebui webui;
  test::StatusRecorder status;
  // Reads the port from webui, so webui must stay declared above it: members are initialised in
  // order of declaration.
  WebuiEndpoint endpoint{"127.0.0.1", webui.port(), "admin", "secret"};

  // Takes the endpoint as it is at the time of the call. A test that changes the port or the
  // password has to do so before it asks for a client.
  WebuiClient client(Clock clock = platform::tickCount) {
    return WebuiClient(endpoint, WebuiServices{std::move(clock), status.output()});
  }
  // A refresh by a fresh client, waited for.
  bool fetchTorrentList(TorrentSnapshot& snapshot, Clock clock = platform::tickCount) {
    WebuiClient fresh = client(std::move(clock));
    return test::fetchTorrentList(fresh, snapshot);
  }
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(webui.port()) + "\r\n"; }
  // The request bytes for `path`, with a Cookie line when `cookies` is set.
  std::string request(const std::string& path, const std::string& cookies) const {
    // The Authorization line is fixed text that goes with the rig's starting login. A test that
    // changes the login can't use this helper and spells out its expected request itself.
    std::string bytes = "GET " + path + " HTTP/1.1\r\n" + host() +
                        "Connection: close\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n";
    if (!cookies.empty()) bytes += "Cookie: " + cookies + "\r\n";
    return bytes + "\r\n";
  }
};

// Points the rig at a port nobody listens on; the line its refused connect
// prints.
std::string pointAtClosedPort(WebuiRig& rig) {
  // Changes the rig's endpoint as well as returning the line, so it must run before the client is
  // made.
  rig.endpoint.port = LoopbackWebui::closedPort();
  return "{R}* Couldn't connect to 127.0.0.1:" + std::to_string(rig.endpoint.port) +
         ": connection refused.\n";
}

// Its one entry appears in no scripted list. A refresh that succeeds must therefore make it
// disappear, and one that fails must leave it exactly as it was.
TorrentSnapshot lastGoodSnapshot() { return test::snapshotOf({{"Old", "kept", 500}}); }

// The token page's token goes into the next request made ready for its
// path, with the cookies the page set.
TEST(WebuiClientToken, GoesIntoTheNextRequestEncodedForThePathWithItsCookies) {
  struct Row {
    std::string page;
    std::string token;
    std::string cookies;
  };
  // The first token needs no encoding and comes with a cookie. The second has three characters
  // that do, "+", "/" and "=", which become %2B, %2F and %3D; its page is made with an empty
  // cookie value, so the list request must have no Cookie line.
  const Row rows[] = {
      {tokenPage(rawToken, guid), rawToken, std::string("GUID=") + guid},
      {tokenPage("a+b/c=", ""), "a%2Bb%2Fc%3D", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.token);
    WebuiRig rig;
    rig.webui.serve({WebuiAnswer::closeAfter(row.page), WebuiAnswer::closeAfter(listReply({}))});
    TorrentSnapshot snapshot;
    EXPECT_TRUE(rig.fetchTorrentList(snapshot));
    rig.webui.finish();
    EXPECT_EQ(rig.status.transcript, "{R}* Retrieved list of 0 torrents.\n");
    const std::vector<std::string> requests = {
        rig.request("/gui/token.html", ""),
        rig.request("/gui/?list=1&token=" + row.token, row.cookies)};
    EXPECT_EQ(rig.webui.requests(), requests);
  }
}

TEST(WebuiClientRefresh, SendsTokenWithItsCookieAndFillsSnapshot) {
  WebuiRig rig;
  rig.webui.serve({WebuiAnswer::closeAfter(tokenPage(rawToken, guid)),
                   WebuiAnswer::closeAfter(listReply(
                       {listEntry({"Big.Buck.Bunny.1080p", 1000, "films"}),
                        listEntry({"debian-12.iso", 437, ""})}))});
  // Starts out filled, so the comparison below also proves that the old entry is replaced and not
  // merged with the new ones.
  TorrentSnapshot snapshot = lastGoodSnapshot();
  EXPECT_TRUE(rig.fetchTorrentList(snapshot));
  rig.webui.finish();
  EXPECT_EQ(rig.status.transcript, "{R}* Retrieved list of 2 torrents.\n");
  // The value order differs from listEntry's: there the number comes before the label, here the
  // label comes before the number.
  const TorrentSnapshot expected = test::snapshotOf(
      {{"Big.Buck.Bunny.1080p", "films", 1000, std::nullopt, nameHash("Big.Buck.Bunny.1080p")},
       {"debian-12.iso", "", 437, std::nullopt, nameHash("debian-12.iso")}});
  EXPECT_EQ(snapshot, expected);
  const std::vector<std::string> requests = {
      rig.request("/gui/token.html", ""),
      rig.request(std::string("/gui/?list=1&token=") + rawToken, std::string("GUID=") + guid)};
  EXPECT_EQ(rig.webui.requests(), requests);
  EXPECT_FALSE(rig.webui.extraConnection());
}

TEST(WebuiClientRefresh, SendsNoCookieLineWhenTokenPageSetNone) {
  WebuiRig rig;
  // With no password the request is expected to carry no Authorization line, which is why the
  // request below is written out instead of coming from rig.request().
  rig.endpoint.password.clear();
  rig.webui.serve({WebuiAnswer::closeAfter(tokenPage("tok", "")),
                   WebuiAnswer::closeAfter(listReply({}))});
  TorrentSnapshot snapshot = lastGoodSnapshot();
  EXPECT_TRUE(rig.fetchTorrentList(snapshot));
  rig.webui.finish();
  EXPECT_TRUE(snapshot.torrents().empty());
  EXPECT_EQ(rig.status.transcript, "{R}* Retrieved list of 0 torrents.\n");
  // Has to be an ASSERT: the next check indexes the second request, which would be out of range if
  // the client had stopped after the token page.
  ASSERT_EQ(rig.webui.requests().size(), 2u);
  EXPECT_EQ(rig.webui.requests()[1], "GET /gui/?list=1&token=tok HTTP/1.1\r\n" + rig.host() +
                                         "Connection: close\r\n\r\n");
}

// The WebUI binds the token to the cookie its token page sets: an interim
// reply before that page must not hide the cookie.
TEST(WebuiClientRefresh, UsesTheTokenPagesCookieAfterAnInterimReply) {
  // The second row puts two interim replies in front of the page, and the last of them sets a GUID
  // of its own. The list request must carry the page's GUID, so a client that kept "early" fails
  // here, as does one that took the first header block for the whole reply.
  const std::string interims[] = {
      "HTTP/1.1 100 Continue\r\n\r\n",
      "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\n"
      "Set-Cookie: GUID=early; path=/\r\n\r\n",
  };
  for (const std::string& interim : interims) {
    SCOPED_TRACE(interim);
    WebuiRig rig;
    rig.webui.serve({WebuiAnswer::closeAfter(interim + tokenPage(rawToken, guid)),
                     WebuiAnswer::closeAfter(listReply({listEntry({"one", 1000, ""})}))});
    TorrentSnapshot snapshot;
    EXPECT_TRUE(rig.fetchTorrentList(snapshot));
    rig.webui.finish();
    EXPECT_EQ(rig.status.transcript, "{R}* Retrieved list of 1 torrents.\n");
    ASSERT_EQ(rig.webui.requests().size(), 2u);
    EXPECT_EQ(rig.webui.requests()[1], rig.request(std::string("/gui/?list=1&token=") + rawToken,
                                                   std::string("GUID=") + guid));
  }
}

TEST(WebuiClientRefresh, ReadsOnlyTheJsonBetweenTheOuterBraces) {
  WebuiRig rig;
  // Text stands on both sides of the JSON object, and the text after it has a brace of its own.
  // Cutting the reply at its very last "}" would take "<!-- }" along with the list, yet the
  // refresh has to succeed with the one entry.
  const std::string body =
      "while(1);\n" + test::listBody({listEntry({"one", 999, "l"})}) + "\n<!-- } -->";
  rig.webui.serve({WebuiAnswer::closeAfter(tokenPage("tok", guid)),
                   WebuiAnswer::closeAfter(test::httpReply("200 OK", {}, body))});
  TorrentSnapshot snapshot;
  EXPECT_TRUE(rig.fetchTorrentList(snapshot));
  rig.webui.finish();
  EXPECT_EQ(snapshot, test::snapshotOf({{"one", "l", 999, std::nullopt, nameHash("one")}}));
}

// Whatever the framing, the list is the same, and a WebUI that keeps its
// connections open costs no time-out: the clock jumps two seconds at every
// reading once the WebUI has sent its last answer, and stands still before,
// so waiting for the close would pass the time limit at once.
TEST(WebuiClientRefresh, ReadsListsInEveryFramingFromWebuisThatKeepConnectionsOpen) {
  const std::string body = test::listBody(
      {listEntry({"Big.Buck.Bunny.1080p", 1000, "films", 1699990000, 1700000000}),
       listEntry({"debian-12.iso", 437, "", 1699990000}), listEntry({"short form", 10, "x"})});
  const std::vector<std::string> headers = {"Content-Type: text/plain", "Connection: keep-alive"};
  // The token connection is left open too, so the client must recognise the end of both replies by
  // their framing and not by the close.
  const WebuiAnswer token = WebuiAnswer::keepOpenAfter(tokenPage(rawToken, guid));
  struct Row {
    const char* what;
    WebuiAnswer list;
  };
  // The pieces of 33 and 61 bytes split the chunked replies at places that have nothing to do with
  // the chunks, so a read may end inside a size line. The last row promises 500 bytes more than it
  // sends and then closes; the list inside is complete, so it is still expected to be accepted.
  const Row rows[] = {
      {"Content-Length", WebuiAnswer::keepOpenAfter(test::httpReply("200 OK", headers, body))},
      {"chunked, in many reads",
       WebuiAnswer::keepOpenAfter(test::chunkedReply("200 OK", headers, body, 40, false))
           .inPiecesOf(33)},
      {"chunked with extensions and a trailer",
       WebuiAnswer::keepOpenAfter(test::chunkedReply("200 OK", headers, body, 128, true))
           .inPiecesOf(61)},
      {"Content-Length beyond what comes before the close",
       WebuiAnswer::closeAfter("HTTP/1.1 200 OK\r\nContent-Length: " +
                               std::to_string(body.size() + 500) + "\r\n\r\n" + body)},
  };
  // The fourth value depends on how many of the trailing numbers the entry was given: with
  // 1699990000 and 1700000000 it is 1700000000.0, with 1699990000 alone it is 0.0, and with
  // neither it is std::nullopt.
  const TorrentSnapshot expected = test::snapshotOf(
      {{"Big.Buck.Bunny.1080p", "films", 1000, 1700000000.0, nameHash("Big.Buck.Bunny.1080p")},
       {"debian-12.iso", "", 437, 0.0, nameHash("debian-12.iso")},
       {"short form", "x", 10, std::nullopt, nameHash("short form")}});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WebuiRig rig;
    rig.webui.serve({token, row.list});
    // Only a WebUI that keeps the list's connection open is raced: one that
    // closes it may be seen closing a little after its last bytes.
    const bool keptOpen = row.list.then == WebuiAnswer::Then::Stall;
    std::uint32_t now = 0;
    TorrentSnapshot snapshot;
    EXPECT_TRUE(rig.fetchTorrentList(snapshot, [&] {
      // The count reaches 2 once the token page and the list have both been sent. Until then the
      // clock stays at 0, so a slow machine can't cause a time-out while answers are still on
      // their way.
      if (keptOpen && rig.webui.answersSent() == 2) now += 2000;
      return now;
    }));
    rig.webui.finish();
    EXPECT_EQ(rig.status.transcript, "{R}* Retrieved list of 3 torrents.\n");
    EXPECT_EQ(snapshot, expected);
    // The token connection is held open by the server in each row, so the client has to be the one
    // to close it. The list's connection is closed by the client only in the rows where the server
    // holds it open.
    EXPECT_EQ(rig.webui.closedByClient(), (std::vector<bool>{true, keptOpen}));
  }
}

// A long list that has arrived is put in key order over several pumps,
// each asking the loop not to wait before the next; the refresh ends with
// the list as one pump would have made it.
TEST(WebuiClientRefresh, PutsALongListInOrderOverSeveralPumpsWithoutWaiting) {
  WebuiRig rig;
  std::vector<std::string> names;
  // Scrambles the names without repeating one: 20011 is prime and larger than the count, so
  // different i give different remainders. The numbers begin 0, 7919, 15838, 3746, the last being
  // 3 * 7919 = 23757 less 20011. The largest product, 19999 * 7919, is about 158 million and fits
  // a 32-bit int.
  for (int i = 0; i < 20000; ++i) names.push_back("film " + std::to_string(i * 7919 % 20011));
  std::vector<std::string> entries;
  std::vector<std::string> hashes;
  for (const std::string& name : names) {
    entries.push_back(listEntry({name, 500, "films"}));
    hashes.push_back(nameHash(name));
  }
  rig.webui.serve({WebuiAnswer::closeAfter(tokenPage(rawToken, guid)),
                   WebuiAnswer::closeAfter(listReply(entries))});
  // The client is pumped by hand here, since the rig's fetchTorrentList would hide how many pumps
  // the refresh took and what was asked for between them.
  WebuiClient client = rig.client();
  TorrentSnapshot snapshot;
  bool ended = false;
  ASSERT_TRUE(client.queueRefresh([&](bool fetched, TorrentSnapshot& list) {
    EXPECT_TRUE(fetched);
    // The list reaches the callback by reference, so swapping moves its 20000 records out without
    // copying them.
    std::swap(snapshot, list);
    ended = true;
  }));
  std::size_t unwaited = 0;  // pumps after which the client asked for no wait
  const std::uint32_t start = platform::tickCount();
  // The ten seconds only keep a refresh that never ends from hanging the test run; the ASSERT
  // after the loop then reports it.
  while (!ended && elapsedMs(start, platform::tickCount()) < 10000) {
    client.pump();
    // Leaves before a wait set is built: once the refresh has ended there may be nothing left to
    // wake the wait.
    if (ended) break;
    // Starts from the largest 32-bit time-out, so a time-out of 0 below must come from the
    // client's addWaits and means that it wants to be pumped again at once.
    WaitSet set(0xFFFFFFFFu);
    client.addWaits(set);
    if (set.timeoutMs() == 0) {
      ++unwaited;
    } else {
      set.wait();
    }
  }
  rig.webui.finish();
  ASSERT_TRUE(ended);
  // The division comes first and rounds down. With a limit of 3000 units a pump, say, 20000 / 3000
  // gives 6 and the bound is 24 pumps, so doing the ordering in a single pump would fail.
  EXPECT_GT(unwaited, 20000u / WebuiClient::maxListWorkPerPump * 4) << "a sort's passes at a unit a record";
  std::vector<TorrentInfo> expected;
  // names and hashes were filled in the same loop, so index i means the same torrent in both.
  for (std::size_t i = 0; i < names.size(); ++i) expected.push_back({names[i], "films", 500, std::nullopt, hashes[i]});
  EXPECT_EQ(snapshot, TorrentSnapshot(expected, false));
  EXPECT_EQ(rig.status.transcript, "{R}* Retrieved list of 20000 torrents.\n");
}

TEST(WebuiClientRefresh, ReportsEachFailureAndKeepsTheLastGoodSnapshot) {
  const WebuiAnswer token = WebuiAnswer::closeAfter(tokenPage(rawToken, guid));
  const auto list = [](const std::string& body) {
    return WebuiAnswer::closeAfter(test::httpReply("200 OK", {"Content-Type: text/plain"}, body));
  };
  const std::string malformed = "{RI}* Malformed JSON response!\n";
  const std::string good = listEntry({"good", 1000, ""});
  struct Row {
    const char* what;
    std::vector<WebuiAnswer> script;  // empty: nothing listens
    std::string transcript;           // after the line of a refused connect, when nothing listens
  };
  // The malformed rows with a single entry differ from an accepted one in one place: the name is
  // the third element, the progress the fifth and the label the twelfth, so eleven elements leave
  // no label. In the row with a good entry first, one bad entry must fail the whole list. A reply
  // without "{" has no JSON text to show, so the dump is an empty line and "invalid request" is
  // not printed.
  const Row rows[] = {
      {"token request refused", {}, "{R}* No response from the server!\n"},
      {"token request closed unanswered", {WebuiAnswer::closeAfter("")},
       "{R}* No response from the server!\n"},
      {"authentication refused",
       {WebuiAnswer::closeAfter(test::httpReply(
           "401 Unauthorized", {"WWW-Authenticate: Basic realm=\"WebUI\""}, "invalid request"))},
       "{R}* The WebUI refused the login (HTTP 401): check User and Pass.\n"
       "{R}* Couldn't get an authentication token from the WebUI!\n"},
      {"these credentials not let in",
       {WebuiAnswer::closeAfter(test::httpReply("403 Forbidden", {}, ""))},
       "{R}* The WebUI refused the login (HTTP 403): check User and Pass.\n"
       "{R}* Couldn't get an authentication token from the WebUI!\n"},
      {"list request refused",
       {token, WebuiAnswer::closeAfter(test::httpReply("401 Unauthorized", {}, ""))},
       "{R}* The WebUI refused the login (HTTP 401): check User and Pass.\n"
       "{RI}* Failed to parse JSON!\n{R}* The following JSON failed to parse:\n\n"},
      {"token page with an empty token", {WebuiAnswer::closeAfter(tokenPage("", guid))},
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
    const std::string transcript =
        row.script.empty() ? pointAtClosedPort(rig) + row.transcript : row.transcript;
    rig.webui.serve(row.script);
    TorrentSnapshot snapshot = lastGoodSnapshot();
    EXPECT_FALSE(rig.fetchTorrentList(snapshot));
    rig.webui.finish();
    EXPECT_EQ(rig.status.transcript, transcript);
    EXPECT_EQ(snapshot, lastGoodSnapshot());
    // Together with the check for an extra connection this pins the step at which the refresh gave
    // up: a token failure must not be followed by a list request, and a list failure must not be
    // retried.
    EXPECT_TRUE(rig.webui.servedAll());
    EXPECT_FALSE(rig.webui.extraConnection());
  }
}

// A list that fails to parse is shown as a sample: a huge broken list
// printed whole at every refresh would fill the service journal.
TEST(WebuiClientRefresh, ShowsAtMostTheFirstThousandBytesOfAListThatFailsToParse) {
  const std::size_t most = WebuiClient::maxDumpedReplyBytes;
  // No closing brace: the JSON text runs to the end of the reply.
  const auto unclosed = [](std::size_t bytes) {
    // Whole entries are appended until the size is reached and the excess is then cut off. For
    // 1000 bytes, the 13 bytes of the opening and 99 entries of 10 bytes make 1003, which resize
    // cuts to 1000. A shorter result is thus a prefix of a longer one, which the expected texts
    // below rely on.
    std::string text = "{\"torrents\":[";
    while (text.size() < bytes) text += "[\"x\",201],";
    text.resize(bytes);
    return text;
  };
  const std::string huge = unclosed(2000000);
  const std::string head =
      "{RI}* Failed to parse JSON!\n{R}* The following JSON failed to parse:\n";
  struct Row {
    const char* what;
    std::string text;
    std::string shown;
  };
  // Covers both sides of the limit: at exactly the limit no note follows the text, and one byte
  // more brings the note with the size of the full text, not of the part shown.
  const Row rows[] = {
      {"2 MB", huge, huge.substr(0, most) + " ... (2000000 bytes in all)"},
      {"one byte over", unclosed(most + 1),
       unclosed(most) + " ... (" + std::to_string(most + 1) + " bytes in all)"},
      {"exactly the most, shown whole", unclosed(most), unclosed(most)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WebuiRig rig;
    rig.webui.serve({WebuiAnswer::closeAfter(tokenPage(rawToken, guid)),
                     WebuiAnswer::closeAfter(test::httpReply("200 OK", {}, row.text))});
    TorrentSnapshot snapshot = lastGoodSnapshot();
    EXPECT_FALSE(rig.fetchTorrentList(snapshot));
    rig.webui.finish();
    const std::string& printed = rig.status.transcript;
    // The 1 is for the newline that ends the dump. Comparing sizes first gives a short, readable
    // failure when too much or too little was printed.
    EXPECT_EQ(printed.size(), head.size() + row.shown.size() + 1);
    // Compared whole, shown by its end: the megabytes would drown the report.
    EXPECT_TRUE(printed == head + row.shown + "\n")
        << printed.substr(printed.size() > 80 ? printed.size() - 80 : 0);
    EXPECT_EQ(snapshot, lastGoodSnapshot());
  }
}

TEST(WebuiClientAdd, SendsEncodedUrlWithTokenAndCookieWhateverTheAnswer) {
  const std::string url = "http://tracker.example/get.php?id=12&name=A b.torrent";
  // The link goes through the stricter encoding, so its dots become %2E and its space %20, while
  // the token keeps its "-" and "_".
  const std::string path = std::string("/gui/?token=") + rawToken +
                           "&action=add-url&s=http%3A%2F%2Ftracker%2Eexample%2Fget%2Ephp%3Fid%3D12"
                           "%26name%3DA%20b%2Etorrent";
  // The message names the link as it was given, not in the encoded form that was sent.
  const std::string failed = "{R}* Couldn't add " + url + ".\n";
  struct Row {
    const char* what;
    WebuiAnswer answer;
    std::string transcript;
  };
  const Row rows[] = {
      {"accepted", WebuiAnswer::closeAfter(test::httpReply("200 OK", {}, "{\"build\":25406}")),
       ""},
      {"rejected", WebuiAnswer::closeAfter(test::httpReply("400 ERROR", {}, "invalid request")),
       failed},
      {"unanswered", WebuiAnswer::closeAfter(""), "{R}* No response from the server!\n" + failed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WebuiRig rig;
    rig.webui.serve({WebuiAnswer::closeAfter(tokenPage(rawToken, guid)), row.answer});
    WebuiClient client = rig.client();
    // An add may be queued without a callback; its outcome then shows only in the status lines.
    ASSERT_TRUE(client.queueAdd(url, nullptr));
    test::runUntilIdle(client);
    rig.webui.finish();
    EXPECT_EQ(rig.status.transcript, row.transcript);
    const std::vector<std::string> requests = {rig.request("/gui/token.html", ""),
                                               rig.request(path, std::string("GUID=") + guid)};
    EXPECT_EQ(rig.webui.requests(), requests);
  }
}

TEST(WebuiClientAdd, WithoutTokenRequestsNothingMore) {
  WebuiRig rig;
  // One answer is enough, as the add must end at the refused token page. The add request is never
  // sent, which the request count below confirms.
  rig.webui.serve({WebuiAnswer::closeAfter(test::httpReply("401 Unauthorized", {}, ""))});
  WebuiClient client = rig.client();
  ASSERT_TRUE(client.queueAdd("http://x/y.torrent", nullptr));
  test::runUntilIdle(client);
  rig.webui.finish();
  EXPECT_EQ(rig.status.transcript,
            "{R}* The WebUI refused the login (HTTP 401): check User and Pass.\n"
            "{R}* Couldn't get an authentication token from the WebUI!\n"
            "{R}* Couldn't add http://x/y.torrent.\n");
  EXPECT_EQ(rig.webui.requests().size(), 1u);
  EXPECT_FALSE(rig.webui.extraConnection());
}

// Whichever way an add ends, its caller hears once whether the link was
// taken, after the lines that say why not; the link is named harmlessly.
TEST(WebuiClientAdd, TellsItsCallerWhetherTheLinkWasTakenAfterTheLinesThatSayWhy) {
  // Holds an escape byte, which must show up as "^[" in the failure line so that a terminal
  // doesn't act on it.
  const std::string link = "http://x/\x1b[2Jy.torrent";
  const std::string failed = "{R}* Couldn't add http://x/^[[2Jy.torrent.\n";
  const std::string noResponse = "{R}* No response from the server!\n";
  const WebuiAnswer token = WebuiAnswer::closeAfter(tokenPage(rawToken, guid));
  const auto reply = [](const char* status, const std::string& body) {
    return WebuiAnswer::closeAfter(test::httpReply(status, {}, body));
  };
  struct Row {
    const char* what;
    std::vector<WebuiAnswer> script;  // empty: nothing listens
    bool added;
    std::string transcript;
  };
  // Two things decide the outcome: the HTTP status, where 302, 403 and 500 all count as not taken,
  // and an "error" member in the JSON body, which means refusal even when its value is empty. With
  // status 200, an empty body or one that isn't JSON still counts as taken, and so does the word
  // "error" as the value of another member.
  const Row rows[] = {
      {"taken", {token, reply("200 OK", "{\"build\":25406}")}, true, ""},
      {"taken, no body", {token, reply("200 OK", "")}, true, ""},
      {"taken, a body that is no JSON", {token, reply("200 OK", "ok")}, true, ""},
      {"taken, the word error only inside a value",
       {token, reply("200 OK", "{\"build\":25406,\"note\":\"error\"}")}, true, ""},
      {"no WebUI at all", {}, false, noResponse + failed},
      {"no token in the token page", {WebuiAnswer::closeAfter(tokenPage("", guid))}, false,
       "{R}* Couldn't get an authentication token from the WebUI!\n" + failed},
      {"no response to the add", {token, WebuiAnswer::closeAfter("")}, false, noResponse + failed},
      {"HTTP 500", {token, reply("500 Internal Server Error", "{\"build\":25406}")}, false, failed},
      {"HTTP 302 to a login page", {token, reply("302 Found", "")}, false, failed},
      {"refused by the torrent client",
       {token, reply("200 OK", "{\"build\":25406,\"error\":\"Can't add torrent\"}")}, false, failed},
      {"refused, the error member empty", {token, reply("200 OK", "{\"error\":\"\"}")}, false,
       failed},
      {"login refused on the add", {token, reply("403 Forbidden", "")}, false,
       "{R}* The WebUI refused the login (HTTP 403): check User and Pass.\n" + failed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WebuiRig rig;
    const std::string transcript =
        row.script.empty() ? pointAtClosedPort(rig) + row.transcript : row.transcript;
    rig.webui.serve(row.script);
    WebuiClient client = rig.client();
    // A list rather than a flag, so that a second call to the callback, or none, makes the
    // comparison fail.
    std::vector<bool> outcomes;
    ASSERT_TRUE(client.queueAdd(link, [&](bool added) {
      outcomes.push_back(added);
      // Writing into the transcript itself records the order: "(told)" must come after the lines
      // that give the reason.
      rig.status.transcript += "(told)";
    }));
    test::runUntilIdle(client);
    rig.webui.finish();
    EXPECT_EQ(outcomes, std::vector<bool>{row.added});
    EXPECT_EQ(rig.status.transcript, transcript + "(told)");
    EXPECT_TRUE(rig.webui.servedAll());
  }
}

// A reply cut off by the time limit may not say what became of the link:
// the add counts as failed. The fake clock jumps six seconds at every
// reading once the WebUI has sent all it will of the add's reply.
TEST(WebuiClientAdd, AnAddThatTimesOutFailedEvenWithPartOfAnAcceptingReply) {
  const std::string failed = "{R}* Couldn't add http://x/y.torrent.\n";
  struct Row {
    const char* what;
    std::string sent;
    std::string transcript;
  };
  // In the second row the status line already says 200, but only 8 of the 40 promised body bytes
  // arrive, and the rest might have held an "error" member. Because something was received, the
  // "No response" line is left out there.
  const Row rows[] = {
      {"nothing", "", "* Timeout.\n{R}* No response from the server!\n" + failed},
      {"part of a reply", "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n{\"build\"",
       "* Timeout.\n" + failed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WebuiRig rig;
    rig.webui.serve({WebuiAnswer::closeAfter(tokenPage(rawToken, guid)),
                     WebuiAnswer::stallAfter(row.sent)});
    // Declared before the client, whose clock refers to it, so that it outlives the client.
    std::uint32_t now = 0;
    WebuiClient client = rig.client([&] {
      if (rig.webui.answersSent() == 2) now += 6000;
      return now;
    });
    std::vector<bool> outcomes;
    ASSERT_TRUE(client.queueAdd("http://x/y.torrent", [&](bool added) { outcomes.push_back(added); }));
    test::runUntilIdle(client);
    rig.webui.finish();
    EXPECT_EQ(outcomes, std::vector<bool>{false});
    EXPECT_EQ(rig.status.transcript, row.transcript);
    // The server closes the token connection itself. The stalled one stays open until the client
    // gives up on it, so there the close must come from the client.
    EXPECT_EQ(rig.webui.closedByClient(), (std::vector<bool>{false, true}));
  }
}

// The program's WebUI is the one of the settings, printing on the console.
TEST(WebuiClient, SystemServicesUseTheConfiguredWebuiAndPrintOnStandardOutput) {
  LoopbackWebui webui;
  Settings settings = defaultSettings();
  settings.webuiPort = webui.port();
  // Two operations need four answers: the token is fetched again for the add, although the same
  // client got one for the refresh just before.
  webui.serve({WebuiAnswer::closeAfter(tokenPage("tok", guid)),
               WebuiAnswer::closeAfter(listReply({listEntry({"n", 1000, ""})})),
               WebuiAnswer::closeAfter(tokenPage("tok", guid)),
               WebuiAnswer::closeAfter(test::httpReply("200 OK", {}, ""))});
  WebuiClient client(webuiEndpoint(settings), systemWebuiServices());
  TorrentSnapshot snapshot;
  // The capture has to span both operations, as the lines are printed while the client runs.
  testing::internal::CaptureStdout();
  const bool listed = test::fetchTorrentList(client, snapshot);
  EXPECT_TRUE(client.queueAdd("http://x/y.torrent", nullptr));
  test::runUntilIdle(client);
  const std::string printed = testing::internal::GetCapturedStdout();
  webui.finish();
  EXPECT_TRUE(listed);
  // The "{R}" seen in recorded transcripts does not appear on standard output. The add contributes
  // nothing, since an accepted link prints no line.
  EXPECT_EQ(printed, "* Retrieved list of 1 torrents.\n");
  EXPECT_EQ(snapshot.torrents().size(), 1u);
  ASSERT_EQ(webui.requests().size(), 4u);
  // 54 is the length of the expected text and has to change with it. The comparison stops just
  // before the link's file name.
  EXPECT_EQ(webui.requests()[3].substr(0, 54),
            "GET /gui/?token=tok&action=add-url&s=http%3A%2F%2Fx%2F");
  EXPECT_NE(webui.requests()[3].find("Cookie: GUID="), std::string::npos);
}

// What the WebUI is asked, in order: "token", "list" or the added URL.
std::vector<std::string> asked(const std::vector<std::string>& requests) {
  std::vector<std::string> kinds;
  for (const std::string& r : requests) {
    if (r.find("GET /gui/token.html") == 0) {
      kinds.push_back("token");
    } else if (r.find("GET /gui/?list=1") == 0) {
      kinds.push_back("list");
    } else {
      // Anything else is taken for an add and must contain "&s=". In "GET
      // /gui/?token=tok&action=add-url&s=a HTTP/1.1" that is at 34 and the next space at 38, so
      // one character is taken from 37: "a". The link comes back still encoded, which makes no
      // difference for the single letters used below.
      const std::size_t at = r.find("&s=");
      kinds.push_back(r.substr(at + 3, r.find(' ', at) - at - 3));
    }
  }
  return kinds;
}

TEST(WebuiClient, RunsOperationsOneAtATimeFirstComeFirstServed) {
  WebuiRig rig;
  std::vector<WebuiAnswer> script;
  for (int i = 0; i < 4; ++i) {
    script.push_back(WebuiAnswer::closeAfter(tokenPage("tok", guid)));
    // Operation 1, counted from 0, is the refresh and needs a list. The others are adds, for which
    // an empty 200 reply is enough. If an operation ran out of turn, it would be given the wrong
    // kind of answer.
    script.push_back(WebuiAnswer::closeAfter(i == 1 ? listReply({}) : test::httpReply("200 OK", {}, "")));
  }
  rig.webui.serve(script);
  WebuiClient client = rig.client();
  std::vector<std::string> ended;
  EXPECT_TRUE(client.queueAdd("a", nullptr));
  EXPECT_TRUE(client.queueRefresh([&](bool fetched, TorrentSnapshot&) {
    ended.push_back(fetched ? "list" : "no list");
  }));
  // The refused refresh must not have its callback called either: "twice" would then turn up in
  // the list checked at the end.
  EXPECT_FALSE(client.queueRefresh([&](bool, TorrentSnapshot&) { ended.push_back("twice"); }))
      << "a refresh queued is not queued again";
  EXPECT_TRUE(client.queueAdd("b", nullptr));
  EXPECT_TRUE(client.queueAdd("c", nullptr));
  test::runUntilIdle(client);
  rig.webui.finish();
  EXPECT_EQ(asked(rig.webui.requests()),
            (std::vector<std::string>{"token", "a", "token", "list", "token", "b", "token", "c"}));
  EXPECT_EQ(ended, std::vector<std::string>{"list"});
}

TEST(WebuiClient, RefusesAddsBeyondTheWaitingLimitAndQueuesARefreshAgainOnceEnded) {
  WebuiEndpoint nowhere{"127.0.0.1", LoopbackWebui::closedPort(), "", ""};
  test::StatusRecorder status;
  WebuiClient client(nowhere, WebuiServices{platform::tickCount, status.output()});
  // Nothing is pumped in this loop, so the links stay in the queue and fill it to the limit.
  for (std::size_t i = 0; i < WebuiClient::maxWaitingAdds; ++i) {
    EXPECT_TRUE(client.queueAdd("link" + std::to_string(i), nullptr));
  }
  EXPECT_FALSE(client.queueAdd("one too many", nullptr));
  int refreshesEnded = 0;
  const ListDone count = [&](bool fetched, TorrentSnapshot&) {
    EXPECT_FALSE(fetched);
    ++refreshesEnded;
  };
  // The refresh is accepted although the adds are at their limit, so it does not take up one of
  // their places.
  EXPECT_TRUE(client.queueRefresh(count));
  client.pump();  // the first add starts: one place is free again
  EXPECT_TRUE(client.queueAdd("fits now", nullptr));
  TorrentSnapshot unused;
  EXPECT_FALSE(test::fetchTorrentList(client, unused))
      << "refused while one is queued; waits for all";
  // Only the refresh queued with this callback has ended; the refused one in between had no
  // callback of this test to call.
  EXPECT_EQ(refreshesEnded, 1);
  EXPECT_TRUE(client.isIdle());
  EXPECT_TRUE(client.queueRefresh(count)) << "queued again once the first has ended";
}

}  // namespace
}  // namespace corvane
