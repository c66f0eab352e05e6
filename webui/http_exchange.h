#pragma once
// One HTTP request to the torrent client as a state machine that the
// program's loop moves on beside the hub: connect (or take the connection
// the exchange before kept), send the request, collect the reply until it
// is complete, end. Nothing here blocks; `addWaits` says what would move it
// on.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/tcp_connection.h"
#include "net/wait_set.h"
#include "webui/http_client.h"
#include "webui/http_reply_reader.h"
#include "webui/webui_services.h"

namespace corvane {

class HttpExchange {
 public:
  // Most reply bytes taken in one `pump`, so a large reply arriving fast
  // cannot hold the loop away from the hub for long: a list read as it
  // arrives costs some 4 ms per MiB here, so this keeps one pump near a
  // quarter of a millisecond, within the time a hub's answer may wait
  // beside it; what is left stays readable, and the loop comes straight
  // back.
  static constexpr std::size_t maxBytesPerPump = 64u * 1024u;
  // Most bytes one read takes from the socket: large enough that a list of
  // many megabytes costs few system calls.
  static constexpr std::size_t readBytes = 64u * 1024u;

  // Starts connecting to `endpoint` (never blocks) and queues the request
  // of `buildGetRequest` on the connection. `services` must outlive the
  // exchange.
  HttpExchange(const WebuiEndpoint& endpoint, std::string_view path, std::string_view cookies,
               const WebuiServices& services);

  // The same, with the reply handed on to `sink` as it arrives
  // (`HttpReplyReader` with a sink) rather than held: `httpMaxReplyBytes`
  // then bounds only its header section, and the sink refusing more ends
  // the exchange as a reply too large does. `takeResponse` gives nothing:
  // by the time the exchange is done, the sink has had every byte that
  // `takeResponse` would have given. `sink` must outlive the exchange.
  HttpExchange(const WebuiEndpoint& endpoint, std::string_view path, std::string_view cookies,
               const WebuiServices& services, HttpReplySink& sink);

  // Sends `request` (whole request bytes, as `buildRequest` makes them) on
  // `kept`, a connection an exchange before handed on (`releaseConnection`),
  // or on a new connection to `endpoint` when `kept` is null or closed.
  // Once the reply is complete the connection stays open for the next
  // exchange. With a `sink`, the reply goes to it as with the constructor
  // above. Never blocks. `services` (and `sink`) must outlive the exchange.
  HttpExchange(const WebuiEndpoint& endpoint, std::string request,
               std::unique_ptr<TcpConnection> kept, const WebuiServices& services,
               HttpReplySink* sink = nullptr);

  // Moves the exchange on without blocking: the connect, the request's
  // bytes, then what the WebUI sent. Collection starts once the connect is
  // done. The exchange ends when the reply is complete by its own framing
  // (its Content-Length, or the last chunk of a chunked body: the WebUI may
  // keep the connection open after it) or its chunked framing broke, when
  // the WebUI closes the connection, the connect fails or does not finish
  // within `TcpConnection::connectTimeoutMs` (red "* Couldn't connect to
  // <address>: <reason>.", the address as `formatHostPort` writes the
  // endpoint's, the reason as `connectFailureText` words the connection's
  // `connectFailure`), more than `httpTimeLimitMs`
  // have passed since collection started by `services.clock` ("* Timeout.",
  // no colour change), or more than `httpMaxReplyBytes` came ("* Reply too
  // large.", the rest is not read); then, when no reply arrived (no byte,
  // or only interim 1xx replies), red "* No response from the server!"
  // follows. Every byte received is taken, zero bytes included. Does
  // nothing once done.
  void pump();

  bool isDone() const { return done_; }

  // Once done: true when at least one byte of a reply arrived beyond any
  // interim 1xx reply, whatever the HTTP status, also after a time-out with
  // the partial reply.
  bool succeeded() const { return succeeded_; }

  // Once done: true when it ended by the time limit, the reply (if any)
  // cut short where the limit found it.
  bool timedOut() const { return timedOut_; }

  // Once done: true when the request went on a kept connection that the
  // peer had closed (or closed before any reply byte came): no line was
  // printed, and the request may be sent again on a new connection.
  bool foundKeptClosed() const { return foundKeptClosed_; }

  // Once done: the connection, while still open after a reply complete by
  // its framing, of an exchange made with the constructor that keeps it;
  // null otherwise. Handed out once.
  std::unique_ptr<TcpConnection> releaseConnection();

  // The reply collected so far, as `HttpReplyReader::take` gives it: the
  // final reply's status line and header fields as received (no interim
  // 1xx reply before them), the body with any chunked framing undone,
  // nothing beyond its Content-Length. Handed out once; empty with a sink.
  std::string takeResponse();

  // Adds the connection's socket and the collection deadline; nothing once
  // done.
  void addWaits(WaitSet& set) const;

 private:
  void collect();
  void finish();

  const WebuiServices& services_;
  std::string address_;  // the endpoint's, for the line of a failed connect
  int port_ = 0;
  std::unique_ptr<TcpConnection> connection_;
  HttpReplyReader reply_;
  bool handsOn_ = false;  // the reply goes to a sink
  std::vector<char> readBuffer_;  // one read's bytes, on their way to `reply_`
  bool collecting_ = false;
  std::uint32_t collectStart_ = 0;
  bool done_ = false;
  bool succeeded_ = false;
  bool timedOut_ = false;
  bool keeps_ = false;    // the connection may carry the next exchange
  bool reused_ = false;   // it carried one before this
  bool foundKeptClosed_ = false;
};

}  // namespace corvane
