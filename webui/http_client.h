#pragma once
// One HTTP GET against the WebUI per TCP connection, with optional Basic
// credentials; the reply comes back raw (status line and header fields
// included) for the callers to search.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "webui/webui_services.h"

namespace corvane {

// Where the WebUI listens and whom it lets in.
struct WebuiEndpoint {
  std::string address;  // host name or dotted IPv4 address
  std::int32_t port = 0;
  std::string user;
  std::string password;
};

// The WebUI group of `settings`.
WebuiEndpoint webuiEndpoint(const Settings& settings);

// Longest time `httpGet` collects a reply, counted from after the request
// went out; the limit is passed only when strictly more has elapsed.
constexpr std::uint32_t httpTimeLimitMs = 10000;

// Largest reply `httpGet` keeps: a WebUI with hundreds of thousands of
// torrents stays well below it. Collection stops once it is reached.
constexpr std::size_t httpMaxReplyBytes = 64u * 1024u * 1024u;

// Longest single wait on the socket while collecting. Waits end early when
// bytes or the close arrive; the cap only makes the loop look at the clock
// again (it may be a test's clock that jumps).
constexpr std::uint32_t httpMaxWaitMs = 100;

// The request bytes, every line ended by CR LF and the header section closed
// by an empty line: "GET <path> HTTP/1.1", "Host: <address>:<port>",
// "Connection: close", then "Authorization: Basic <user:password in
// Base64>" only when user and password are both non-empty, then
// "Cookie: <cookies>" only when `cookies` is non-empty. `path` (already
// encoded) and `cookies` ("name=value; ...") go in unchanged.
std::string buildGetRequest(const WebuiEndpoint& endpoint, std::string_view path,
                            std::string_view cookies);

// Connects to `endpoint`, sends the request of `buildGetRequest`, and
// collects everything that arrives into `response` (emptied first) until the
// WebUI closes the connection or more than `httpTimeLimitMs` have passed by
// `services.clock`; the process sleeps on the socket meanwhile.
// True when at least one byte arrived, whatever the HTTP status, also after a
// time-out with the partial reply. Lines printed through `services.output`:
// "* Timeout." when the limit passed (no colour change), "* Reply too large."
// when `httpMaxReplyBytes` were collected (the rest is not read; true with
// what was kept), then, when nothing arrived, red "* No response from the
// server!".
// Blocks for the connect plus at most a little over `httpTimeLimitMs`.
bool httpGet(const WebuiEndpoint& endpoint, const std::string& path, std::string& response,
             const std::string& cookies, const WebuiServices& services);

}  // namespace corvane
