#pragma once
// HTTP GET against the WebUI, one request per TCP connection, with optional Basic
// credentials; the reply comes back with its status line and header fields
// as received, for the callers to search, and its body with any chunked
// framing undone.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "webui/webui_services.h"

namespace corvane {

// Where the WebUI listens and whom it lets in.
struct WebuiEndpoint {
  std::string address;  // host name, or literal IPv4 or IPv6 address
  std::int32_t port = 0;
  std::string user;
  std::string password;
};

// Longest time an exchange collects a reply, counted from after the request
// went out; the limit is passed only when strictly more has elapsed.
constexpr std::uint32_t httpTimeLimitMs = 10000;

// Largest reply an exchange keeps: a WebUI with hundreds of thousands of
// torrents stays well below it. Collection stops once it is reached.
constexpr std::size_t httpMaxReplyBytes = 64u * 1024u * 1024u;

// Longest single wait on the socket in `httpGet` and the other waiting
// forms (see `pumpUntil`). Waits end early when
// bytes or the close arrive; the cap only makes it look at the clock again
// (it may be a test's clock that jumps).
constexpr std::uint32_t httpMaxWaitMs = 100;

// The request bytes, every line ended by CR LF and the header section closed
// by an empty line: "GET <path> HTTP/1.1", "Host: <address>:<port>" (an
// IPv6 literal address in brackets, "Host: [::1]:8080"; a host name or an
// IPv4 address as it stands), "Connection: close", then "Authorization:
// Basic <user:password in Base64>" only when user and password are both
// non-empty, then "Cookie: <cookies>" only when `cookies` is non-empty.
// `path` (already encoded) and `cookies` ("name=value; ...") go in
// unchanged.
std::string buildGetRequest(const WebuiEndpoint& endpoint, std::string_view path,
                            std::string_view cookies);

// One whole exchange (see `HttpExchange`), waited for: connects to
// `endpoint`, sends the request of `buildGetRequest`, and collects the reply
// into `response` (emptied first) as `HttpExchange::takeResponse` gives it.
// True as `HttpExchange::succeeded`: when a reply's bytes arrived, whatever
// the HTTP status, also after a time-out with the partial reply;
// the status lines are those of `HttpExchange::pump`. Blocks for the connect
// (at most `TcpConnection::connectTimeoutMs`) plus at most a little over
// `httpTimeLimitMs`, sleeping on the socket meanwhile. For tools and tests:
// the program's loop runs exchanges without waiting for them.
bool httpGet(const WebuiEndpoint& endpoint, const std::string& path, std::string& response,
             const std::string& cookies, const WebuiServices& services);

}  // namespace corvane
