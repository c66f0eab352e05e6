#pragma once
// The two things the bridge asks of the WebUI, the torrent list and adding
// a torrent from a URL, as operations that run one at a time, first come
// first served, beside the hub. Every operation fetches a fresh token first,
// so each is two HTTP exchanges, each on its own connection. Nothing here
// blocks.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "net/wait_set.h"
#include "webui/http_client.h"
#include "webui/http_exchange.h"
#include "webui/list_reply_reader.h"
#include "webui/operation_queue.h"
#include "webui/torrent_snapshot.h"
#include "webui/webui_services.h"

namespace corvane {

// A token as the next request uses it: encoded for the request path, with
// the cookies the token page set ("name=value; ...", empty when it set
// none), which the WebUI binds the token to.
struct WebuiToken {
  std::string token;
  std::string cookies;
};

// The WebUI's work as the program's loop sees it.
class WebuiQueue {
 public:
  virtual ~WebuiQueue() = default;

  // Queues a refresh: a token, then the list. False, and nothing queued,
  // while a refresh is queued or running. `done` is called from a later
  // `pump`.
  virtual bool queueRefresh(ListDone done) = 0;

  // Queues an add: a token, then add-url with `url`. False, and nothing
  // queued (`done` never called), while `WebuiClient::maxWaitingAdds` adds
  // wait to start. `done` is called from a later `pump`.
  virtual bool queueAdd(const std::string& url, AddDone done) = 0;

  // Moves the running operation on without blocking, starting the next
  // queued one when it ends.
  virtual void pump() = 0;

  // Adds what would move the running operation on.
  virtual void addWaits(WaitSet& set) const = 0;

  // Takes the memory of a list the caller is done with, to build a later
  // list in (its records are dropped); by default it is simply freed.
  virtual void keepForNextList(TorrentSnapshot storage) { static_cast<void>(storage); }
};

// The WebUI operations against one endpoint.
class WebuiClient final : public WebuiQueue {
 public:
  // Most adds waiting to start; a hub user sending links cannot queue
  // more work than this.
  static constexpr std::size_t maxWaitingAdds = 20;
  // Most bytes of a list reply that failed to parse shown on the console:
  // enough to tell an error page or a cut-off list, while a huge broken
  // list fills no service journal at every refresh.
  static constexpr std::size_t maxDumpedReplyBytes = 1000;

  // `services` as `WebuiServices` says.
  explicit WebuiClient(WebuiEndpoint endpoint, WebuiServices services = systemWebuiServices());
  ~WebuiClient() override;
  WebuiClient(const WebuiClient&) = delete;
  WebuiClient& operator=(const WebuiClient&) = delete;

  // The list reply is read as it arrives (`ListReplyReader`), never held:
  // it is bounded by what it holds (`maxListTorrents`, `maxListTextBytes`),
  // not by `httpMaxReplyBytes`, and a list past those bounds ends as a
  // reply too large does ("* Reply too large.", then as a list that failed
  // to parse).
  // A refresh ends with one of these: red "* Retrieved list of N torrents."
  // (N the full length of the list, `fetched` true); or, after the token
  // step's own lines, `fetched` false with: no list reply: red "* Couldn't
  // get the list of torrents!"; not a JSON object: "* Failed to parse
  // JSON!" (red and intensity), then red "* The following JSON failed to
  // parse:" and the text (`jsonTextOf` the reply) on the next line, as
  // `displayableSample` shows it with `maxDumpedReplyBytes`; no "torrents"
  // array or an entry of another shape: "* Malformed JSON response!" (red
  // and intensity).
  // The token step: a reply without a token prints red "* Couldn't get an
  // authentication token from the WebUI!"; no reply at all prints only the
  // exchange's line.
  // Any reply of either step that refuses the login (`refusedLoginStatus`,
  // HTTP 401 or 403) first prints red "* The WebUI refused the login (HTTP
  // <code>): check User and Pass.", then the step goes on as above.
  bool queueRefresh(ListDone done) override;

  // The add request is "/gui/?token=<token>&action=add-url&s=<url>" with
  // `url` percent-encoded by `urlEncode`. Without a token nothing more is
  // requested. The add succeeds (`done(true)`, no line) only when the
  // add-url reply came whole (no time-out) with a 2xx status and is not
  // the torrent client refusing it: a reply whose JSON text (`jsonTextOf`)
  // is an object with an "error" member. Every other end (no token, no
  // reply, a time-out, an HTTP error, a refusal) prints, after the lines of
  // the step that failed, red "* Couldn't add <url>." (`url` shown by
  // `displayable`) and calls `done(false)`. The refused-login line is
  // printed as for a refresh.
  bool queueAdd(const std::string& url, AddDone done) override;

  // Most units of work (`TorrentListStream::finishStep`) one pump spends
  // putting a list that has arrived in key order: some 0.3 ms here, so the
  // loop answers the hub between the slices of a list of any length.
  static constexpr std::size_t maxListWorkPerPump = 16384;

  // A list that has arrived is put in key order over several pumps, each
  // bounded by `maxListWorkPerPump`; meanwhile `addWaits` asks for no wait.
  void pump() override;
  void addWaits(WaitSet& set) const override;
  void keepForNextList(TorrentSnapshot storage) override;

  // True when no operation runs or waits: every one queued has ended.
  bool isIdle() const;

 private:
  void startNext();
  void startExchange(std::string path, std::string_view cookies);
  void startListExchange();
  void exchangeEnded();
  void listEnded(bool replied);
  bool takeToken(const std::string& reply, WebuiToken& token);
  bool readList(TorrentSnapshot& snapshot);

  WebuiEndpoint endpoint_;
  WebuiServices services_;
  OperationQueue queue_{maxWaitingAdds};
  // The running operation's token step is over and its second exchange runs.
  bool tokenIn_ = false;
  WebuiToken token_;
  // The list reply being read, while its exchange (which hands the reply
  // to it, and so goes first) runs.
  std::unique_ptr<ListReplyReader> listReply_;
  bool makingList_ = false;  // the list has arrived and is being put in key order
  std::unique_ptr<HttpExchange> exchange_;
  // The memory the next list is built in: that of the list before it (or
  // of the generation the refresh let go), its pages handed back meanwhile.
  TorrentSnapshot spare_;
  // The size of the last list read: the next one is built in at least
  // that much room from the start.
  std::size_t lastRecords_ = 0;
  std::size_t lastTextBytes_ = 0;
};

}  // namespace corvane
