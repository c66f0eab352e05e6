#pragma once
// A stand-in for the torrent client's WebUI on 127.0.0.1 (or ::1): serves
// one scripted answer per connection, in order, on a thread of its own (the
// HTTP client under test blocks), and records each request's bytes. It may send an
// answer in pieces and keep the connection open after it, as servers that
// keep connections alive do. Also builds replies shaped as the real WebUI's:
// the token page with its GUID cookie, the torrent list with entries of 19
// or 27 elements, and chunked replies.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/loopback_peer.h"

namespace corvane::test {

// What the WebUI does on one connection.
struct WebuiAnswer {
  enum class Then {
    Close,  // close the connection after sending
    Stall,  // keep it open, sending nothing more, until the client closes
    Next,   // keep it open and play the next answer on it, to the next request
  };
  std::string bytes;            // sent once the request is in (may be empty)
  Then then = Then::Close;
  bool readRequest = true;      // false: answer without waiting for the request
  std::uint32_t delayMs = 0;    // pause before sending (ends early if the client closes)
  // When not 0: `bytes` go out in pieces of this many bytes, with a pause
  // of `pieceGapMs` after each, so that the client reads them one by one.
  std::size_t pieceBytes = 0;
  std::uint32_t pieceGapMs = 2;

  static WebuiAnswer closeAfter(std::string bytes) { return {std::move(bytes), Then::Close}; }
  // A server keeping the connection alive after a complete reply, or one
  // that stalls after a partial one: it is the client that closes.
  static WebuiAnswer stallAfter(std::string bytes) { return {std::move(bytes), Then::Stall}; }
  static WebuiAnswer keepOpenAfter(std::string bytes) { return stallAfter(std::move(bytes)); }
  // A server keeping the connection alive for the next request.
  static WebuiAnswer thenNext(std::string bytes) { return {std::move(bytes), Then::Next}; }
  // This answer sent in pieces of `bytes` each.
  WebuiAnswer inPiecesOf(std::size_t bytes) const {
    WebuiAnswer cut = *this;
    cut.pieceBytes = bytes;
    return cut;
  }
};

class LoopbackWebui {
 public:
  // Longest wait for any one step of the script (a connection, a request,
  // the client's close).
  static constexpr std::uint32_t stepTimeoutMs = 5000;

  // Starts listening, on ::1 when `ipv6` (`port` is 0 when the machine has
  // no IPv6 loopback); `serve` starts answering.
  explicit LoopbackWebui(bool ipv6 = false);
  // Ends the script (waiting for it, bounded) if `finish` was not called.
  ~LoopbackWebui();
  LoopbackWebui(const LoopbackWebui&) = delete;
  LoopbackWebui& operator=(const LoopbackWebui&) = delete;

  std::uint16_t port() const { return peer_.port(); }

  // Answers the next connections with `script`, one answer each, on the
  // server thread.
  void serve(std::vector<WebuiAnswer> script);

  // Waits for the script to end, then looks once for a connection beyond
  // it. Call once per `serve`; the results below are valid afterwards.
  void finish();

  // The bytes of each request answered, in order: its header section and
  // the body its Content-Length announces.
  const std::vector<std::string>& requests() const { return requests_; }
  // How many connections were accepted for the script.
  int connections() const { return connections_; }
  // True when every answer of the script met its connection.
  bool servedAll() const { return servedAll_; }
  // True when a connection came that the script had no answer for.
  bool extraConnection() const { return extraConnection_; }
  // For each answer served, in order: true when the client closed the
  // connection before the WebUI did (within `stepTimeoutMs` of a kept-open
  // answer); false for an answer followed by the next on its connection.
  const std::vector<bool>& closedByClient() const { return closedByClient_; }
  // Answers whose bytes have been sent so far; readable while serving.
  int answersSent() const { return answersSent_.load(); }

  // A loopback port with nothing listening on it, for a refused connection.
  static std::uint16_t closedPort();

 private:
  void run(std::vector<WebuiAnswer> script);
  // Reads one request, its body included; empty when none came in time.
  std::string readRequest();
  void sendAnswer(const WebuiAnswer& answer);

  LoopbackPeer peer_;
  std::thread thread_;
  std::vector<std::string> requests_;
  bool servedAll_ = false;
  bool extraConnection_ = false;
  int connections_ = 0;
  std::vector<bool> closedByClient_;
  std::atomic<int> answersSent_{0};
};

// An HTTP/1.1 reply with `status` ("200 OK"), the given extra header lines
// (each without its CR LF), a Content-Length and `body`.
std::string httpReply(std::string_view status, const std::vector<std::string>& headers,
                      std::string_view body);

// The token page as the WebUI serves it, setting the cookie GUID=`guid`
// (no Set-Cookie field when `guid` is empty).
std::string tokenPage(std::string_view token, std::string_view guid);

// One torrent of a list reply.
struct ListedTorrent {
  std::string name;
  int progress = 0;  // per mille
  std::string label;
  // Seconds since 1970. Either one set makes the entry the long form; the
  // other is then sent as 0 (not complete, or no time known).
  std::optional<std::int64_t> added = std::nullopt;
  std::optional<std::int64_t> completed = std::nullopt;
  // Element 0; when empty, 40 hex digits made from the name, so that
  // torrents of different names have different hashes.
  std::string hash = {};
};

// A list entry as the WebUI sends it. Without added and completed times, the
// 19 elements of the short form: hash, status, name, size, progress,
// downloaded, uploaded, ratio, up speed, down speed, ETA, label, peers
// connected, peers in swarm, seeds connected, seeds in swarm, availability,
// queue order, remaining. With either, the 27 elements of the long form:
// those, then download URL, feed URL, status text, stream id, time added
// (23), time completed (24), update URL, save folder.
std::string listEntry(const ListedTorrent& torrent);

// The hash `listEntry` sends for a torrent of `name` given no hash.
std::string nameHash(std::string_view name);

// The JSON object of a list reply around the given entries (texts of arrays
// or other values), with the other members the WebUI sends beside
// "torrents".
std::string listBody(const std::vector<std::string>& entries);

// The whole list reply: status line, header fields and `listBody`.
std::string listReply(const std::vector<std::string>& entries);

// An HTTP/1.1 reply with `status`, the given extra header lines and
// "Transfer-Encoding: chunked", its `body` sent in chunks of at most
// `chunkBytes` bytes, then the last chunk. `decorated` adds a chunk
// extension to every chunk-size line (a quoted one to some) and a trailer
// section of two fields.
std::string chunkedReply(std::string_view status, const std::vector<std::string>& headers,
                         std::string_view body, std::size_t chunkBytes, bool decorated);

// What an HTTP client hands on from `chunkedReply` with the same status,
// headers and body: the status line and header fields as sent, then the
// body itself.
std::string dechunkedReply(std::string_view status, const std::vector<std::string>& headers,
                           std::string_view body);

}  // namespace corvane::test
