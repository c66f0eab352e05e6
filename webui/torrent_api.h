#pragma once
// What sets one torrent client's HTTP API apart from another's, as a small
// state machine that `ApiClient` drives: which request an operation sends
// next, and what each reply means (logged in, resend, the list, added,
// refused). No socket, no console and no clock: pure decisions on the
// replies, so each API is tested by feeding it replies.

#include <string>
#include <string_view>

#include "webui/http_client.h"
#include "webui/torrent_list_events.h"

namespace corvane {

// One refresh or add as the API moves it on.
struct ApiOperation {
  enum class Kind { Refresh, Add };
  Kind kind = Kind::Refresh;
  std::string url;  // the link to add
  // Where the API stands in it, set by `TorrentApi::begin` and moved on by
  // `TorrentApi::afterReply`.
  bool loggingIn = false;    // the next request is the login
  unsigned resends = 0;      // requests sent again after a refusal that can pass
};

// A reply as its exchange ended.
struct ApiReply {
  bool replied = false;   // a reply arrived (`HttpExchange::succeeded`)
  bool timedOut = false;  // cut by the time limit
  // As `HttpExchange::takeResponse` gives it; for a list, read as it
  // arrived, its status line and header fields only.
  std::string text;
};

// What a reply means for its operation.
struct ApiVerdict {
  enum class Kind {
    Send,       // send the next `request`
    List,       // the reply's body is the list: read it with `listShape`
    Succeeded,  // the add was taken
    Failed,     // the operation ends without what it asked for
  };
  Kind kind = Kind::Failed;
  // The HTTP status of a reply that refused the login, which the client
  // tells (a login refused by its body carries its status, 200); 0 when
  // none did.
  int refusedLogin = 0;
};

class TorrentApi {
 public:
  virtual ~TorrentApi() = default;

  // The torrent client's name as lines and answers give it ("qBittorrent").
  virtual std::string_view clientName() const = 0;

  // Sets `operation` at its start, as what the API knows from operations
  // before (a login, a session id) allows.
  virtual void begin(ApiOperation& operation) const = 0;

  // The next request of `operation`, for `endpoint`.
  virtual HttpRequest request(const ApiOperation& operation,
                              const WebuiEndpoint& endpoint) const = 0;

  // True when the next request of `operation` asks for the list, whose
  // reply is read as it arrives (`ApiListReader`).
  virtual bool asksForList(const ApiOperation& operation) const = 0;

  // What `reply` to the last request of `operation` means; keeps what it
  // tells for the operations after (a cookie, a session id) and moves
  // `operation` on. Every operation ends within a bounded number of Sends.
  virtual ApiVerdict afterReply(ApiOperation& operation, const ApiReply& reply) = 0;

  // Where the list lies in a list reply, and the text that stands before
  // and after the reply's body to make it the one JSON object the reader
  // reads (empty when the body is that object already).
  virtual const ListShape& listShape() const = 0;
  virtual std::string_view listPrefix() const { return {}; }
  virtual std::string_view listSuffix() const { return {}; }
};

}  // namespace corvane
