#pragma once
// The torrent list and adding a link, against a torrent client whose HTTP
// API keeps its connections alive (qBittorrent, Transmission): operations
// run one at a time, first come first served, beside the hub, each as the
// client's `TorrentApi` says, over one connection kept from one exchange to
// the next. Nothing here blocks.

#include <memory>
#include <string>
#include <string_view>

#include "net/tcp_connection.h"
#include "net/wait_set.h"
#include "webui/http_client.h"
#include "webui/api_list_reader.h"
#include "webui/http_exchange.h"
#include "webui/operation_queue.h"
#include "webui/torrent_api.h"
#include "webui/webui_client.h"
#include "webui/webui_services.h"

namespace corvane {

class ApiClient final : public WebuiQueue {
 public:
  // `api` decides the requests; `services` as `WebuiServices` says.
  ApiClient(std::unique_ptr<TorrentApi> api, WebuiEndpoint endpoint,
            WebuiServices services = systemWebuiServices());
  ~ApiClient() override;
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  // The list is read as it arrives (`ApiListReader`), bounded per pump as
  // every exchange is. A refresh ends with one of the lines a uTorrent
  // WebUI refresh ends with (`WebuiClient::queueRefresh`): red "*
  // Retrieved list of N torrents."
  // (`fetched` true); a list reply whose body is no JSON document: "* Failed
  // to parse JSON!" (red and intensity), red "* The following JSON failed
  // to parse:" and the body, as `displayableSample` shows it with
  // `WebuiClient::maxDumpedReplyBytes`; a list not of the API's shape: "*
  // Malformed JSON response!" (red and intensity); any other end (no reply,
  // a time-out, a refused login): red "* Couldn't get the list of
  // torrents!" after the lines of the exchange and the login.
  // A reply that refuses the login prints red "* The WebUI refused the
  // login (HTTP <code>): check User and Pass." first, the code that of the
  // reply (200 for a login refused by its body).
  bool queueRefresh(ListDone done) override;

  // The add ends with `done(true)` and no line when the API took the link;
  // every other end prints red "* Couldn't add <url>." (`url` shown by
  // `displayable`) after the lines of what failed, and calls
  // `done(false)`. False, and nothing queued, while
  // `WebuiClient::maxWaitingAdds` adds wait to start.
  bool queueAdd(const std::string& url, AddDone done) override;

  // Moves the running exchange on, and the operation after it: a request
  // that went on the kept connection and found it closed before any reply
  // byte goes once more on a new connection.
  void pump() override;
  void addWaits(WaitSet& set) const override;

  // True when no operation runs or waits.
  bool isIdle() const;

 private:
  void startNext();
  void send(bool again);
  void exchangeEnded();
  bool readList(TorrentSnapshot& list);

  std::unique_ptr<TorrentApi> api_;
  WebuiEndpoint endpoint_;
  WebuiServices services_;
  ApiListReader listReader_;
  bool listing_ = false;  // the running exchange's reply goes to `listReader_`
  OperationQueue queue_{WebuiClient::maxWaitingAdds};
  ApiOperation operation_;  // the running operation as the API moves it on
  std::unique_ptr<HttpExchange> exchange_;
  std::string request_;    // the running exchange's request, for a resend
  bool resent_ = false;    // it went again after finding the kept connection closed
  std::unique_ptr<TcpConnection> kept_;  // open between exchanges
};

}  // namespace corvane
