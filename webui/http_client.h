#pragma once
// What an HTTP request to the torrent client is made of: where it listens
// and whom it lets in, the request's bytes (the uTorrent WebUI's GET, one
// per TCP connection; the other APIs' requests, which keep the connection
// for the next one), and the bounds on collecting the reply, which
// `HttpExchange` runs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Largest reply an exchange keeps (the token page, an add's answer), and
// largest header section of one that hands its reply on as it arrives (the
// list, bounded by what it holds instead: webui/torrent_list.h). Collection
// stops once it is reached.
constexpr std::size_t httpMaxReplyBytes = 64u * 1024u * 1024u;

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

// One request to an API that keeps its connections alive.
struct HttpRequest {
  std::string method = "GET";
  std::string path;  // already encoded
  // Whole header lines, without their CR LF ("Referer: http://...").
  std::vector<std::string> headers;
  bool basicAuth = false;   // send the endpoint's credentials
  std::string contentType;  // of `body`
  std::string body;
};

// The request bytes, every line ended by CR LF: "<method> <path> HTTP/1.1",
// "Host: " as `buildGetRequest` writes it, "Authorization: Basic ..." when
// `basicAuth` is set and user and password are both non-empty, each of
// `headers` in order, then for a POST (or any request with a body)
// "Content-Type: <contentType>" (when it is non-empty) and
// "Content-Length: <body size>", the empty line and the body. No Connection
// field: an HTTP/1.1 peer keeps the connection open after its reply.
std::string buildRequest(const WebuiEndpoint& endpoint, const HttpRequest& request);

}  // namespace corvane
