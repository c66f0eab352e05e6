/*
 * Checks the request builders as plain strings, and the blocking httpGet and the pumped
 * HttpExchange against scripted peers. A typical test scripts a WebuiAnswer, runs one exchange,
 * finishes the server, and then compares the result, the raw reply and the status lines. Clock,
 * output and connect function are passed in through WebuiServices, so time limits can be crossed
 * by changing a number and connections replaced by fakes. Where a reply goes to a sink instead of
 * a string, the tests also check how much a single pump hands on.
 */
#include "webui/http_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "net/wait_set.h"
#include "platform/cpu_time.h"
#include "platform/tick.h"
#include "tests/support/blocking_webui.h"
#include "tests/support/fake_channel.h"
#include "tests/support/hanging_port.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/loopback_webui.h"
#include "webui/http_exchange.h"
#include "tests/support/status_recorder.h"

namespace corvane {
namespace {

using test::httpGet;
using test::LoopbackWebui;
using test::WebuiAnswer;

// With the default user and its empty password a request carries no Authorization header, so tests
// that don't care about credentials can leave both out.
WebuiEndpoint loopbackEndpoint(std::uint16_t port, std::string user = "Guest",
                               std::string password = "") {
  return WebuiEndpoint{"127.0.0.1", port, std::move(user), std::move(password)};
}

// A clock that hands out `readings` in turn, repeating the last one, and
// counts how often it was read.
struct SequenceClock {
  // Needs at least one entry: with none, size() - 1 would wrap round and the index would lie far
  // outside the vector.
  std::vector<std::uint32_t> readings;
  std::size_t reads = 0;

  // The returned clock holds `this`, so the struct has to stay where it is for as long as the
  // clock is in use. Readings of {5, 7} are handed out as 5, 7, 7 and so on.
  Clock clock() {
    return [this] {
      const std::size_t i = reads < readings.size() ? reads : readings.size() - 1;
      ++reads;
      return readings[i];
    };
  }
};

// One exchange, waited for, against a WebUI playing `answer`.
struct Exchange {
  test::StatusRecorder status;
  // Not empty at the start, so that a failed exchange is seen to clear it: the failure rows expect
  // "".
  std::string response = "left over";
  bool result = false;
  std::vector<std::string> requests;

  // For tests that run the server themselves, because they need its port or its state for the
  // clock.
  void run(const WebuiEndpoint& endpoint, const std::string& path, const std::string& cookies,
           Clock clock = platform::tickCount) {
    result = httpGet(endpoint, path, response, cookies, WebuiServices{clock, status.output()});
  }
  void run(WebuiAnswer answer, Clock clock = platform::tickCount) {
    LoopbackWebui webui;
    webui.serve({std::move(answer)});
    run(loopbackEndpoint(webui.port()), "/gui/token.html", "", std::move(clock));
    // The recorded requests are copied out after the server has finished and before it is
    // destroyed at the end of this function.
    webui.finish();
    requests = webui.requests();
  }
};

TEST(BuildGetRequest, SendsAuthorizationOnlyWithUserAndPasswordAndCookiesLast) {
  struct Row {
    const char* what;
    WebuiEndpoint endpoint;
    std::string cookies;
    std::string request;
  };
  // Authorization needs both a user and a password; either one alone sends none. The port is
  // written even when it is 80, and an IPv6 address goes in brackets so that its colons can't be
  // confused with the one before the port.
  const Row rows[] = {
      {"defaults: Guest without password",
       {"127.0.0.1", 80, "Guest", ""},
       "",
       "GET /gui/token.html HTTP/1.1\r\nHost: 127.0.0.1:80\r\nConnection: close\r\n\r\n"},
      {"password without user",
       {"webui.local", 8080, "", "secret"},
       "",
       "GET /gui/token.html HTTP/1.1\r\nHost: webui.local:8080\r\nConnection: close\r\n\r\n"},
      {"user and password",
       {"10.0.0.2", 8080, "admin", "secret"},
       "",
       "GET /gui/token.html HTTP/1.1\r\nHost: 10.0.0.2:8080\r\nConnection: close\r\n"
       "Authorization: Basic YWRtaW46c2VjcmV0\r\n\r\n"},
      {"cookie after authorization",
       {"10.0.0.2", 8080, "admin", "secret"},
       "GUID=abc; lang=en",
       "GET /gui/token.html HTTP/1.1\r\nHost: 10.0.0.2:8080\r\nConnection: close\r\n"
       "Authorization: Basic YWRtaW46c2VjcmV0\r\nCookie: GUID=abc; lang=en\r\n\r\n"},
      {"cookie without authorization",
       {"127.0.0.1", 80, "Guest", ""},
       "GUID=abc",
       "GET /gui/token.html HTTP/1.1\r\nHost: 127.0.0.1:80\r\nConnection: close\r\n"
       "Cookie: GUID=abc\r\n\r\n"},
      {"IPv6 loopback in brackets",
       {"::1", 8080, "", ""},
       "",
       "GET /gui/token.html HTTP/1.1\r\nHost: [::1]:8080\r\nConnection: close\r\n\r\n"},
      {"IPv6 address in brackets",
       {"2001:db8::17", 80, "", ""},
       "",
       "GET /gui/token.html HTTP/1.1\r\nHost: [2001:db8::17]:80\r\nConnection: close\r\n\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(buildGetRequest(row.endpoint, "/gui/token.html", row.cookies), row.request);
  }
}

// The requests of the APIs that keep their connections: no Connection
// field, credentials only when asked for, a body framed by its length.
TEST(BuildRequest, WritesMethodHeadersAndALengthFramedBody) {
  const WebuiEndpoint endpoint{"::1", 8080, "admin", "secret"};
  struct Row {
    const char* what;
    HttpRequest request;
    std::string bytes;
  };
  // The order is Host, credentials, the caller's own headers, then the body's type and length. A
  // POST without a body still says Content-Length: 0, while a GET without one says nothing about a
  // body.
  const Row rows[] = {
      {"GET with a header", {"GET", "/api/v2/torrents/info", {"Cookie: SID=x"}, false, "", ""},
       "GET /api/v2/torrents/info HTTP/1.1\r\nHost: [::1]:8080\r\nCookie: SID=x\r\n\r\n"},
      {"POST with credentials and a body",
       {"POST", "/rpc", {"X-Id: 1"}, true, "application/json", "{}"},
       "POST /rpc HTTP/1.1\r\nHost: [::1]:8080\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n"
       "X-Id: 1\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"},
      {"POST without a body", {"POST", "/logout", {}, false, "", ""},
       "POST /logout HTTP/1.1\r\nHost: [::1]:8080\r\nContent-Length: 0\r\n\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(buildRequest(endpoint, row.request), row.bytes);
  }
}

TEST(HttpGet, SendsExactlyTheRequestBytes) {
  // One server plays all the rows, because its port is part of the expected text. It gets a new
  // script for each row, and the check for exactly one request relies on requests() holding that
  // row's alone.
  LoopbackWebui webui;
  const std::string port = std::to_string(webui.port());
  struct Row {
    std::string user, password, path, cookies, request;
  };
  // The password of the last row holds a byte above 0x7f, which has to reach the encoder
  // unchanged. Path and query are sent as given, with nothing escaped.
  const Row rows[] = {
      {"Guest", "", "/gui/token.html", "",
       "GET /gui/token.html HTTP/1.1\r\nHost: 127.0.0.1:" + port +
           "\r\nConnection: close\r\n\r\n"},
      {"", "pw", "/gui/token.html", "",
       "GET /gui/token.html HTTP/1.1\r\nHost: 127.0.0.1:" + port +
           "\r\nConnection: close\r\n\r\n"},
      {"admin", "s3cr\xe9t", "/gui/?list=1&token=a-b_c", "GUID=6gHLs",
       "GET /gui/?list=1&token=a-b_c HTTP/1.1\r\nHost: 127.0.0.1:" + port +
           "\r\nConnection: close\r\nAuthorization: Basic YWRtaW46czNjcul0\r\n"
           "Cookie: GUID=6gHLs\r\n\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    // This reply has no length and no body, so only the close ends it, and it still counts as a
    // success.
    webui.serve({WebuiAnswer::closeAfter("HTTP/1.1 200 OK\r\n\r\n")});
    std::string response;
    test::StatusRecorder status;
    EXPECT_TRUE(httpGet(loopbackEndpoint(webui.port(), row.user, row.password), row.path,
                        response, row.cookies, WebuiServices{platform::tickCount, status.output()}));
    webui.finish();
    ASSERT_EQ(webui.requests().size(), 1u);
    EXPECT_EQ(webui.requests()[0], row.request);
    EXPECT_EQ(status.transcript, "");
  }
}

TEST(HttpGet, ReturnsTheWholeRawReplyWhateverTheStatus) {
  std::string bigBody(100000, 'x');
  // Puts a line feed at offsets 0, 97, 194 and so on, so the body holds line ends all through,
  // which must come back untouched.
  for (std::size_t i = 0; i < bigBody.size(); i += 97) bigBody[i] = '\n';
  // A 401 is a success here too: httpGet returns the bytes with their head, and judging the status
  // is left to its caller.
  const std::string replies[] = {
      test::httpReply("401 Unauthorized",
                      {"WWW-Authenticate: Basic realm=\"WebUI\"", "Content-Type: text/html"},
                      "<html>invalid request</html>"),
      test::httpReply("200 OK", {}, bigBody),
  };
  for (const std::string& reply : replies) {
    SCOPED_TRACE(reply.size());
    Exchange exchange;
    exchange.run(WebuiAnswer::closeAfter(reply));
    EXPECT_TRUE(exchange.result);
    EXPECT_EQ(exchange.response, reply);
    EXPECT_EQ(exchange.status.transcript, "");
  }
}

TEST(HttpGet, ReportsEachFailureWithItsLines) {
  // Promises 500 bytes of body and delivers six.
  const std::string partial = "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"torr";
  struct Row {
    const char* what;
    WebuiAnswer answer;
    bool result;
    std::string response;
    std::string transcript;
  };
  // The result only tells whether any bytes of a final reply came. A reply cut short by the close
  // is therefore true, without a line, and the caller has to notice that it is incomplete. An
  // interim reply is dropped, so one that stands alone counts as no response.
  const Row rows[] = {
      {"closed before any byte", WebuiAnswer::closeAfter(""), false, "",
       "{R}* No response from the server!\n"},
      {"closed before reading the request", {"", WebuiAnswer::Then::Close, false}, false, "",
       "{R}* No response from the server!\n"},
      {"closed after part of the reply", WebuiAnswer::closeAfter(partial), true, partial, ""},
      {"closed after an interim reply alone",
       WebuiAnswer::closeAfter("HTTP/1.1 100 Continue\r\n\r\n"), false, "",
       "{R}* No response from the server!\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Exchange exchange;
    exchange.run(row.answer);
    EXPECT_EQ(exchange.result, row.result);
    EXPECT_EQ(exchange.response, row.response);
    EXPECT_EQ(exchange.status.transcript, row.transcript);
  }
}

// A connect that fails says where it went and why, before the line every
// unanswered exchange ends with; a refusal comes at once, with no time-out.
TEST(HttpGet, FailedConnectNamesTheAddressAndTheCauseBeforeNoResponse) {
  std::uint16_t refusingIpv6;
  {
    // The peer lives only inside this block. It lends a port number that was free to bind, and
    // once the peer is gone nothing listens there, so a connect is refused. The port is 0 where
    // the machine has no IPv6 loopback.
    test::LoopbackPeer gone(/*ipv6=*/true);
    refusingIpv6 = gone.port();
  }
  const std::uint16_t refusing = LoopbackWebui::closedPort();
  const std::string port = std::to_string(refusing);
  // Answers with an empty list by itself, so the row with the unknown name doesn't depend on a
  // real lookup or on the network.
  const Resolver findsNothing = [](const std::string&, std::uint16_t) {
    return std::vector<platform::SocketAddress>();
  };
  struct Row {
    const char* what;
    WebuiEndpoint endpoint;
    std::string transcript;
  };
  const Row rows[] = {
      {"refused", loopbackEndpoint(refusing),
       "{R}* Couldn't connect to 127.0.0.1:" + port + ": connection refused.\n"
       "{R}* No response from the server!\n"},
      {"refused on an IPv6 literal, named in brackets", {"::1", refusingIpv6, "", ""},
       "{R}* Couldn't connect to [::1]:" + std::to_string(refusingIpv6) +
           ": connection refused.\n{R}* No response from the server!\n"},
      {"a name with no address", {"webui.invalid", 8080, "", ""},
       "{R}* Couldn't connect to webui.invalid:8080: no such host.\n"
       "{R}* No response from the server!\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.endpoint.port == 0) {
      std::cout << "no IPv6 loopback on this machine: row skipped\n";
      continue;
    }
    test::StatusRecorder status;
    // The tick stays at 0, so no time limit can pass and the refusal has to be recognised as such.
    SequenceClock clock{{0}};
    WebuiServices services{clock.clock(), status.output()};
    // The resolver that finds nothing is used in each row. The two refused rows still get as far
    // as connecting, which shows that literal addresses don't need it.
    services.connect = [&findsNothing](const std::string& host, int port, const Clock& clock) {
      return std::make_unique<TcpConnection>(host, port, clock, findsNothing);
    };
    std::string response = "left over";
    EXPECT_FALSE(httpGet(row.endpoint, "/gui/token.html", response, "", services));
    EXPECT_EQ(response, "");
    EXPECT_EQ(status.transcript, row.transcript);
  }
}

// Pumps `exchange` with real waits until `done` holds, at most 5 s.
template <typename Done>
bool pumpUntil(HttpExchange& exchange, Done done) {
  // Measured on the real tick even when the exchange runs on a clock of the test's own, so a test
  // whose time stands still can't hang here.
  const std::uint32_t start = platform::tickCount();
  while (!done() && elapsedMs(start, platform::tickCount()) < 5000) {
    // Waits at most 100 ms at a time, because `done` may depend on the server's progress, which
    // need not wake a wait on the exchange's socket.
    WaitSet set(100);
    exchange.addWaits(set);
    set.wait();
    exchange.pump();
  }
  return done();
}

TEST(HttpExchange, SilentWebuiTimesOutOnlyAfterMoreThanTheLimit) {
  // Adding 5000 to this gives exactly 0 after the wrap, so the row's three ticks are 0, 5000 and
  // 5001, while the time elapsed is 5000, 10000 and 10001.
  const std::uint32_t nearWrap = 0xFFFFFFFFu - 4999u;
  struct Row {
    const char* what;
    std::uint32_t start;                // the tick while connecting and sending
    std::vector<std::uint32_t> later;   // the tick at each later pump
    std::size_t endsAt;                 // the pump (1-based) that ends the exchange
  };
  // The limit is 10000 ms and has to be exceeded, not just reached. In the last row 3999999993 ms
  // have passed, which would be negative as a signed 32-bit difference and look like no time at
  // all.
  const Row rows[] = {
      {"just past the limit", 0, {10001}, 1},
      {"exactly the limit is not yet a time-out", 0, {10000, 10000, 10001}, 3},
      {"the tick wraps", nearWrap, {nearWrap + 5000u, nearWrap + 10000u, nearWrap + 10001u}, 3},
      {"far past the limit", 7, {4000000000u}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LoopbackWebui webui;
    webui.serve({WebuiAnswer::stallAfter("")});
    // The clock reads this variable by reference, so assigning to it moves the exchange's time
    // while no real time needs to pass.
    std::uint32_t now = row.start;
    test::StatusRecorder status;
    const WebuiServices services{[&] { return now; }, status.output()};
    HttpExchange exchange(loopbackEndpoint(webui.port()), "/gui/token.html", "", services);
    // The WebUI has read the request: the connect is done, collection runs.
    ASSERT_TRUE(pumpUntil(exchange, [&] { return webui.answersSent() == 1; }));
    // One more pump at the unchanged tick, so that the exchange is already waiting for the reply
    // when time starts to move.
    exchange.pump();
    std::size_t pumps = 0;
    for (const std::uint32_t tick : row.later) {
      EXPECT_FALSE(exchange.isDone()) << "pump " << pumps;
      now = tick;
      exchange.pump();
      ++pumps;
      // Leaves after the count was raised, so `pumps` includes the pump that ended the exchange,
      // as `endsAt` does.
      if (exchange.isDone()) break;
    }
    EXPECT_TRUE(exchange.isDone());
    EXPECT_EQ(pumps, row.endsAt);
    EXPECT_FALSE(exchange.succeeded());
    // A silent server gets both lines: the time-out itself, then the one for an exchange that
    // received nothing.
    EXPECT_EQ(status.transcript, "* Timeout.\n{R}* No response from the server!\n");
    webui.finish();
    EXPECT_EQ(webui.requests().size(), 1u);
  }
}

TEST(HttpExchange, ConnectThatHangsFailsAfterTheBoundAsTimedOut) {
  test::HangingPort hanging;
  ASSERT_TRUE(hanging.isValid());
  std::uint32_t now = 100;
  test::StatusRecorder status;
  const WebuiServices services{[&] { return now; }, status.output()};
  HttpExchange exchange(WebuiEndpoint{hanging.host(), hanging.port(), "", ""}, "/gui/token.html",
                        "", services);
  exchange.pump();
  // Starts far above the connect bound, so the check below shows that addWaits() lowered it. No
  // time has passed on the test's clock, so the whole bound is still left, and a loop sleeping on
  // this set wakes when it is due.
  WaitSet set(60000);
  exchange.addWaits(set);
  EXPECT_EQ(set.timeoutMs(), TcpConnection::connectTimeoutMs);
  // One millisecond short of the bound the connect is still pending, and at the bound it fails.
  // That differs from the reply's limit, which has to be exceeded.
  now += TcpConnection::connectTimeoutMs - 1;
  exchange.pump();
  EXPECT_FALSE(exchange.isDone());
  EXPECT_EQ(status.transcript, "") << "nothing before the bound";
  now += 1;
  exchange.pump();
  EXPECT_TRUE(exchange.isDone());
  EXPECT_EQ(status.transcript, "{R}* Couldn't connect to 127.0.0.1:" +
                                   std::to_string(hanging.port()) +
                                   ": timed out.\n{R}* No response from the server!\n")
      << "no \"* Timeout.\": that one is the reply's";
}

TEST(HttpGet, KeepsNoMoreThanTheReplyLimit) {
  // The body alone is as long as the limit, so head and body together are longer, and the cut
  // leaves a reply of exactly the limit. Its Content-Length therefore promises more than is sent,
  // and the close ends it.
  const std::string exact = test::httpReply("200 OK", {}, std::string(httpMaxReplyBytes, 'x'))
                                .substr(0, httpMaxReplyBytes);
  for (const std::size_t extra : {std::size_t{0}, std::size_t{100000}}) {
    SCOPED_TRACE(extra);
    Exchange exchange;
    // A reply of exactly the limit passes without a line. With 100000 bytes more, the first
    // httpMaxReplyBytes are kept, the line is printed and the result is still true.
    exchange.run(WebuiAnswer::closeAfter(exact + std::string(extra, 'y')));
    EXPECT_TRUE(exchange.result);
    EXPECT_EQ(exchange.response.size(), httpMaxReplyBytes);
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print both long strings.
    EXPECT_TRUE(exchange.response == exact);
    EXPECT_EQ(exchange.status.transcript, extra == 0 ? "" : "* Reply too large.\n");
  }
}

TEST(HttpGet, PartialReplyThenStallGivesTrueWithTheBytesSoFar) {
  const std::string partial = "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"torr";
  LoopbackWebui webui;
  webui.serve({WebuiAnswer::stallAfter(partial)});
  // Time stands still until the WebUI has sent its part, then runs in steps
  // of two seconds, so the bytes have several waits to arrive in.
  std::uint32_t now = 500;
  // Counts the clock readings made before the answer is out. After a hundred of them time runs
  // anyway, so the test ends even if the server never sends.
  int idleReads = 0;
  const Clock clock = [&] {
    if (webui.answersSent() > 0 || ++idleReads > 100) now += 2000;
    return now;
  };
  test::StatusRecorder status;
  std::string response;
  const bool result = httpGet(loopbackEndpoint(webui.port()), "/gui/token.html", response, "",
                              WebuiServices{clock, status.output()});
  webui.finish();
  EXPECT_TRUE(result);
  EXPECT_EQ(response, partial);
  // Only the time-out line: bytes did arrive, so the one about no response is left out. With steps
  // of 2000 ms, five make 10000, which is not yet past the limit, and the sixth crosses it.
  EXPECT_EQ(status.transcript, "* Timeout.\n");
}

// A clock that stands still until `webui` has sent its whole answer, then
// jumps two seconds at every reading: an exchange that went on waiting for
// the close after a complete reply would pass its time limit at once.
Clock stillUntilAnsweredThenRacing(const LoopbackWebui& webui) {
  // `now` lives inside the lambda, which has to be mutable to advance it. The server is held by
  // reference and must outlive the clock.
  return [&webui, now = std::uint32_t{500}]() mutable {
    if (webui.answersSent() > 0) now += 2000;
    return now;
  };
}

TEST(HttpGet, FramedReplyEndsTheExchangeWithoutWaitingForTheClose) {
  // Forty rows make the body long enough for the pieces of 97, 50 and 7 bytes below to take many
  // reads.
  std::string body = "{\"build\":25406,\"torrents\":[";
  for (int i = 0; i < 40; ++i) body += "[\"n" + std::to_string(i) + "\",201,1000],\n";
  body += "[]]}";
  const std::vector<std::string> headers = {"Content-Type: text/plain",
                                            "Connection: keep-alive"};
  const std::string sized = test::httpReply("200 OK", headers, body);
  // The zero byte is added as a string of length 1, because inside a literal it would end the text
  // there.
  const std::string zeroInside =
      test::httpReply("200 OK", headers, "{\"torrents\":[[\"a" + std::string(1, '\0') + "b\"]]}");
  struct Row {
    const char* what;
    WebuiAnswer answer;
    std::string response;
  };
  // Replies with a Content-Length come back byte for byte. Chunked ones come back in the form
  // dechunkedReply gives, so the caller never sees chunk sizes, extensions or trailers.
  const Row rows[] = {
      {"Content-Length, connection kept open", WebuiAnswer::keepOpenAfter(sized), sized},
      {"Content-Length, in many reads", WebuiAnswer::keepOpenAfter(sized).inPiecesOf(97), sized},
      {"Content-Length, a zero byte in the body",
       WebuiAnswer::keepOpenAfter(zeroInside).inPiecesOf(5), zeroInside},
      {"chunked, in many reads",
       WebuiAnswer::keepOpenAfter(test::chunkedReply("200 OK", headers, body, 64, false))
           .inPiecesOf(50),
       test::dechunkedReply("200 OK", headers, body)},
      {"chunked with extensions and a trailer, in many reads",
       WebuiAnswer::keepOpenAfter(test::chunkedReply("200 OK", headers, body, 100, true))
           .inPiecesOf(7),
       test::dechunkedReply("200 OK", headers, body)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LoopbackWebui webui;
    webui.serve({row.answer});
    Exchange exchange;
    // This clock makes a needless wait visible: an exchange that didn't stop at the end of the
    // framing would print a time-out.
    exchange.run(loopbackEndpoint(webui.port()), "/gui/token.html", "",
                 stillUntilAnsweredThenRacing(webui));
    webui.finish();
    EXPECT_TRUE(exchange.result);
    EXPECT_EQ(exchange.response, row.response);
    EXPECT_EQ(exchange.status.transcript, "") << "no time-out";
    ASSERT_EQ(webui.closedByClient().size(), 1u);
    // Where the server stalls after its answer, the close has to come from the client, which shows
    // that the exchange lets go of a connection the peer would have kept.
    EXPECT_EQ(webui.closedByClient()[0], row.answer.then == WebuiAnswer::Then::Stall);
  }
}

// A sink that records what it is handed, refusing more past `refuseAfter`
// bytes.
struct RecordingSink final : HttpReplySink {
  std::string bytes;
  // By default nothing is refused; a test lowers this before it runs the exchange.
  std::size_t refuseAfter = SIZE_MAX;
  bool accept(std::string_view more) override {
    // The bytes are recorded before the limit is checked, so the piece that crosses `refuseAfter`
    // is kept whole and `bytes` can end up longer than the limit.
    bytes.append(more.data(), more.size());
    return bytes.size() <= refuseAfter;
  }
};

// An exchange with a sink, pumped as the loop pumps it, counting what each
// pump handed on.
struct SinkExchange {
  test::StatusRecorder status;
  WebuiServices services{platform::tickCount, status.output()};
  RecordingSink sink;
  // Declared after the sink and the services it works with, so it is destroyed before them.
  std::unique_ptr<HttpExchange> exchange;
  std::size_t mostInOnePump = 0;

  // The growth of the sink across one pump is what that pump handed on; the largest value is kept
  // for the check against the budget.
  void pump() {
    const std::size_t before = sink.bytes.size();
    exchange->pump();
    const std::size_t handed = sink.bytes.size() - before;
    mostInOnePump = std::max(mostInOnePump, handed);
  }
  // Together with pump() this lets test::pumpUntil drive the struct itself, so that each pump goes
  // through the count above.
  void addWaits(WaitSet& set) const { exchange->addWaits(set); }

  void run(const WebuiAnswer& answer) {
    LoopbackWebui webui;
    webui.serve({answer});
    // Stored in the member, not in a local, so that the test can still ask for the outcome after
    // the server is gone.
    exchange = std::make_unique<HttpExchange>(loopbackEndpoint(webui.port()), "/gui/?list=1", "",
                                              services, sink);
    test::pumpUntil(*this, [this] { return exchange->isDone(); });
    webui.finish();
  }
};

// Handed on as it arrives, the reply is what it would be held whole, and a
// reply arriving faster than the loop reads it is taken a budget per pump.
TEST(HttpExchange, HandsTheReplyToASinkAsItArrivesABudgetAtATime) {
  // Slightly longer than three budgets, so a client that keeps to its budget needs at least four
  // pumps. A smaller body could arrive in one pump and would prove nothing.
  const std::string body = "{\"torrents\":[" + std::string(3 * HttpExchange::maxBytesPerPump, 'x') + "]}";
  // The brace in the header checks that the sink gets the head as well, and that a brace there
  // isn't taken for the start of the JSON.
  const std::string sized = test::httpReply("200 OK", {"X-A: {"}, body);
  struct Row {
    const char* what;
    WebuiAnswer answer;
    std::string reply;
  };
  // The sink gets what a held reply would contain: chunks are decoded and an interim reply is
  // dropped, while bytes that aren't HTTP, or a head cut off by the close, are handed on as they
  // came.
  const Row rows[] = {
      {"Content-Length", WebuiAnswer::closeAfter(sized), sized},
      {"chunked, kept open", WebuiAnswer::keepOpenAfter(test::chunkedReply("200 OK", {}, body, 5000, true)),
       test::dechunkedReply("200 OK", {}, body)},
      {"interim reply first", WebuiAnswer::closeAfter("HTTP/1.1 100 Continue\r\n\r\n" + sized), sized},
      {"not HTTP", WebuiAnswer::closeAfter("garbage " + body), "garbage " + body},
      {"cut in the head", WebuiAnswer::closeAfter("HTTP/1.1 200 OK\r\nX-Cut: {"), "HTTP/1.1 200 OK\r\nX-Cut: {"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SinkExchange run;
    run.run(row.answer);
    EXPECT_TRUE(run.exchange->succeeded());
    // The bytes went to the sink, so nothing is held back for takeResponse().
    EXPECT_EQ(run.exchange->takeResponse(), "");
    EXPECT_TRUE(run.sink.bytes == row.reply) << run.sink.bytes.size() << " bytes, not " << row.reply.size();
    // What a pump hands on is what it received (these heads arrive whole
    // with the first bytes after them).
    EXPECT_LE(run.mostInOnePump, HttpExchange::maxBytesPerPump);
    EXPECT_EQ(run.status.transcript, "");
  }
}

TEST(HttpExchange, SinkThatRefusesMoreEndsItAsAReplyTooLarge) {
  SinkExchange run;
  run.sink.refuseAfter = 1000;
  // The server stalls instead of closing, so the refusal has to end the exchange. It counts as a
  // success, with the same line as a reply over the size limit.
  run.run(WebuiAnswer::stallAfter(test::httpReply("200 OK", {}, std::string(100000, 'x'))));
  EXPECT_TRUE(run.exchange->succeeded());
  EXPECT_EQ(run.status.transcript, "* Reply too large.\n");
  // Far fewer than the 100000 bytes of the body may be handed on; the exact number depends on how
  // the reads fall, so only the upper bound is checked.
  EXPECT_LT(run.sink.bytes.size(), 100000u);
}

// A zero byte is a byte like any other: a Content-Length counts it, so a
// reply holding one must end by its framing, not by a time-out.
TEST(HttpExchange, KeepsZeroBytesAndEndsByTheFramingAcrossThem) {
  const std::string zero(1, '\0');
  struct Row {
    const char* what;
    std::vector<std::string> reads;
    bool closes;  // the WebUI closes after the reads
    std::string response;
  };
  // In the second row the first body byte arrives with the head and is a zero. The length of 4
  // counts it and the three bytes of the next read, so losing a single zero would leave the
  // exchange waiting. The third row has no length, and only the close can end it.
  const Row rows[] = {
      {"Content-Length, the connection kept open",
       {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "ab" + zero + "cd"}, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab" + zero + "cd"},
      {"Content-Length, zeros leading reads",
       {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n" + zero, zero + "x" + zero}, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n" + zero + zero + "x" + zero},
      {"no framing, to the close",
       {"HTTP/1.1 200 OK\r\n\r\n", "ab" + zero + "cd", "ef"}, true,
       "HTTP/1.1 200 OK\r\n\r\nab" + zero + "cdef"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::FakeChannel* channel = nullptr;
    test::StatusRecorder status;
    // Time stands still, so a time-out can't end the exchange in place of the framing.
    WebuiServices services{[] { return std::uint32_t{0}; }, status.output()};
    services.connect = [&channel](const std::string&, int, const Clock&) {
      return test::fakeConnection(channel);
    };
    HttpExchange exchange(loopbackEndpoint(80), "/gui/token.html", "", services);
    // The connect function runs while the exchange is being constructed, and that is what sets
    // `channel`. It has to be set before the reads can be fed.
    ASSERT_NE(channel, nullptr);
    for (const std::string& read : row.reads) channel->feed(read);
    if (row.closes) channel->closeAfterFed();
    // Ten pumps are more than the reads need. The bound turns an exchange that never ends into a
    // failed assertion instead of an endless loop.
    for (int i = 0; i < 10 && !exchange.isDone(); ++i) exchange.pump();
    ASSERT_TRUE(exchange.isDone());
    EXPECT_TRUE(exchange.succeeded());
    EXPECT_EQ(exchange.takeResponse(), row.response);
    EXPECT_EQ(status.transcript, "");
  }
}

TEST(HttpGet, ReachesAWebuiOnTheIpv6LoopbackNamingItInBrackets) {
  LoopbackWebui webui(/*ipv6=*/true);
  // A port of 0 means the server couldn't listen on the IPv6 loopback, so the test is skipped, not
  // failed.
  if (webui.port() == 0) GTEST_SKIP() << "no IPv6 loopback on this machine";
  const std::string reply = test::httpReply("200 OK", {}, "over IPv6");
  webui.serve({WebuiAnswer::closeAfter(reply)});
  Exchange exchange;
  exchange.run(WebuiEndpoint{"::1", webui.port(), "", ""}, "/gui/token.html", "");
  webui.finish();
  EXPECT_TRUE(exchange.result);
  EXPECT_EQ(exchange.response, reply);
  EXPECT_EQ(exchange.status.transcript, "");
  ASSERT_EQ(webui.requests().size(), 1u);
  EXPECT_EQ(webui.requests()[0], "GET /gui/token.html HTTP/1.1\r\nHost: [::1]:" +
                                     std::to_string(webui.port()) +
                                     "\r\nConnection: close\r\n\r\n");
}

TEST(HttpGet, SleepsOnTheSocketWhileTheWebuiTakesItsTime) {
  WebuiAnswer slow = WebuiAnswer::closeAfter(test::httpReply("200 OK", {}, "late"));
  // Long enough for busy polling to show up in the CPU time, yet well below the 10 s after which a
  // silent server is given up.
  slow.delayMs = 2000;
  LoopbackWebui webui;
  webui.serve({slow});
  std::string response;
  test::StatusRecorder status;
  // Read directly before and after the call, so that setting up and finishing the server stay out
  // of the measurement.
  const double cpuBefore = platform::processCpuSeconds();
  const bool result = httpGet(loopbackEndpoint(webui.port()), "/gui/token.html", response, "",
                              WebuiServices{platform::tickCount, status.output()});
  const double cpuUsed = platform::processCpuSeconds() - cpuBefore;
  webui.finish();
  EXPECT_TRUE(result);
  EXPECT_EQ(response, test::httpReply("200 OK", {}, "late"));
  // Polling back to back would burn about the whole two seconds.
  EXPECT_LT(cpuUsed, 0.5);
}

TEST(HttpGet, SystemServicesPrintOnStandardOutput) {
  // A refused connect is the quickest way to make the exchange print, and needs no server.
  const std::uint16_t refusing = LoopbackWebui::closedPort();
  testing::internal::CaptureStdout();
  std::string response;
  const bool result = httpGet(loopbackEndpoint(refusing), "/gui/token.html", response, "",
                              systemWebuiServices());
  // The lines come out without the "{R}" that the recorded transcripts show in front of them.
  // Fetching the text also ends the capture, so later test output goes to the console again.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "* Couldn't connect to 127.0.0.1:" + std::to_string(refusing) +
                ": connection refused.\n* No response from the server!\n");
  EXPECT_FALSE(result);
}

}  // namespace
}  // namespace corvane
