#pragma once
// A stand-in for the torrent client's WebUI on 127.0.0.1: serves one scripted
// answer per connection, in order, on a thread of its own (the HTTP client
// under test blocks), and records each request's bytes. Also builds replies
// shaped as the real WebUI's: the token page with its GUID cookie and the
// torrent list with entries of 19 elements.

#include <atomic>
#include <cstdint>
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
  };
  std::string bytes;            // sent once the request is in (may be empty)
  Then then = Then::Close;
  bool readRequest = true;      // false: answer without waiting for the request
  std::uint32_t delayMs = 0;    // pause before sending (ends early if the client closes)

  static WebuiAnswer closeAfter(std::string bytes) { return {std::move(bytes), Then::Close}; }
  static WebuiAnswer stallAfter(std::string bytes) { return {std::move(bytes), Then::Stall}; }
};

class LoopbackWebui {
 public:
  // Longest wait for any one step of the script (a connection, a request,
  // the client's close).
  static constexpr std::uint32_t stepTimeoutMs = 5000;

  // Starts listening; `serve` starts answering.
  LoopbackWebui();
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

  // The request bytes of each served connection, in order.
  const std::vector<std::string>& requests() const { return requests_; }
  // True when every answer of the script met its connection.
  bool servedAll() const { return servedAll_; }
  // True when a connection came that the script had no answer for.
  bool extraConnection() const { return extraConnection_; }
  // Answers whose bytes have been sent so far; readable while serving.
  int answersSent() const { return answersSent_.load(); }

  // A loopback port with nothing listening on it, for a refused connection.
  static std::uint16_t closedPort();

 private:
  void run(std::vector<WebuiAnswer> script);

  LoopbackPeer peer_;
  std::thread thread_;
  std::vector<std::string> requests_;
  bool servedAll_ = false;
  bool extraConnection_ = false;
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
};

// A list entry of the 19 elements the WebUI sends: hash, status, name, size,
// progress, downloaded, uploaded, ratio, up speed, down speed, ETA, label,
// peers connected, peers in swarm, seeds connected, seeds in swarm,
// availability, queue order, remaining.
std::string listEntry(const ListedTorrent& torrent);

// The JSON object of a list reply around the given entries (texts of arrays
// or other values), with the other members the WebUI sends beside
// "torrents".
std::string listBody(const std::vector<std::string>& entries);

// The whole list reply: status line, header fields and `listBody`.
std::string listReply(const std::vector<std::string>& entries);

}  // namespace corvane::test
