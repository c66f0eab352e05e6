#include "webui/webui_client.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "json/json_value.h"
#include "util/console.h"
#include "webui/http_reply_reader.h"
#include "webui/status_lines.h"
#include "webui/token_reply.h"
#include "webui/torrent_list.h"
#include "webui/url_encode.h"

namespace corvane {
namespace {

// The torrent client answers add-url with a JSON object; one it cannot
// add (a link it cannot fetch or read) gets an "error" member beside the
// usual ones. A 2xx reply that is no JSON object says nothing against it.
bool isAddTaken(const std::string& reply) {
  const int status = httpStatusOf(reply);
  if (status < 200 || status > 299) return false;
  const std::string_view json = jsonTextOf(reply);
  if (json.empty()) return true;
  try {
    JsonObject document;
    return !document.parse(json) || document.get("error").kind() == JsonKind::Unset;
  } catch (const std::exception&) {
    // No memory for the reply's document: its status is all there is.
    return true;
  }
}

}  // namespace

WebuiClient::WebuiClient(WebuiEndpoint endpoint, WebuiServices services)
    : endpoint_(std::move(endpoint)), services_(std::move(services)) {}

WebuiClient::~WebuiClient() = default;

bool WebuiClient::queueRefresh(ListDone done) { return queue_.queueRefresh(std::move(done)); }

bool WebuiClient::queueAdd(const std::string& url, AddDone done) {
  return queue_.queueAdd(url, std::move(done));
}

bool WebuiClient::isIdle() const { return queue_.isIdle(); }

// Every step that ends at once (a refused connect, a reply already in)
// leads straight to the next, so one pump may run several exchanges.
// A list that has arrived is put in key order a bounded slice per pump,
// the loop coming straight back for the next.
void WebuiClient::pump() {
  for (;;) {
    if (makingList_) {
      if (!listReply_->finishStep(maxListWorkPerPump)) return;
      makingList_ = false;
      listEnded(true);
      continue;
    }
    if (!queue_.isRunning()) {
      if (!queue_.hasWaiting()) return;
      startNext();
    }
    exchange_->pump();
    if (!exchange_->isDone()) return;
    exchangeEnded();
    if (makingList_) return;
  }
}

void WebuiClient::addWaits(WaitSet& set) const {
  if (makingList_) set.wakeWithin(0);
  if (exchange_ != nullptr) exchange_->addWaits(set);
}

void WebuiClient::startNext() {
  queue_.startNext();
  tokenIn_ = false;
  token_ = WebuiToken();
  startExchange("/gui/token.html", std::string_view());
}

void WebuiClient::startExchange(std::string path, std::string_view cookies) {
  exchange_ = std::make_unique<HttpExchange>(endpoint_, path, cookies, services_);
}

void WebuiClient::startListExchange() {
  try {
    // Lists change little from one refresh to the next: room for an eighth
    // more spares a list that grew a little the copy of a whole block as
    // it grows (room not written to costs address space, not memory).
    spare_.reserve(lastRecords_ + lastRecords_ / 8, lastTextBytes_ + lastTextBytes_ / 8);
  } catch (const std::exception&) {
    // The build grows as it goes instead.
  }
  listReply_ = std::make_unique<ListReplyReader>(services_.clock, maxDumpedReplyBytes + 1,
                                                 std::move(spare_));
  spare_ = TorrentSnapshot();
  exchange_ = std::make_unique<HttpExchange>(endpoint_, "/gui/?list=1&token=" + token_.token,
                                             token_.cookies, services_, *listReply_);
}

void WebuiClient::exchangeEnded() {
  const bool replied = exchange_->succeeded();
  const bool timedOut = exchange_->timedOut();
  std::string reply = exchange_->takeResponse();
  exchange_.reset();
  if (replied) {
    printRefusedLogin(services_.output,
                      refusedLoginCode(listReply_ != nullptr ? listReply_->status() : httpStatusOf(reply)));
  }
  const QueuedOperation& operation = queue_.running();
  TorrentSnapshot list;  // none: an operation that ends here has no list
  if (!tokenIn_) {
    // A failed exchange has printed its own line already.
    if (!replied || !takeToken(reply, token_)) {
      queue_.endRunning(false, list, services_.output);
      return;
    }
    tokenIn_ = true;
    if (operation.kind == QueuedOperation::Kind::Refresh) {
      startListExchange();
    } else {
      std::string encodedUrl = operation.url;
      urlEncode(encodedUrl);
      startExchange("/gui/?token=" + token_.token + "&action=add-url&s=" + encodedUrl, token_.cookies);
    }
    return;
  }
  if (operation.kind == QueuedOperation::Kind::Refresh) {
    if (replied) {
      listReply_->startFinish();
      makingList_ = true;
      return;
    }
    listEnded(false);
    return;
  }
  // A reply cut by the time limit may not say what the client did with
  // the link: the sender is told it was not taken rather than nothing.
  queue_.endRunning(replied && !timedOut && isAddTaken(reply), list, services_.output);
}

// The list exchange has ended, and the list that came (`replied`) is made.
void WebuiClient::listEnded(bool replied) {
  TorrentSnapshot list;  // stays empty unless the list is read
  const bool fetched = replied && readList(list);
  if (!replied) printNoList(services_.output);
  if (!fetched) {
    // Whatever was built goes back to being memory for the next list.
    spare_ = listReply_->takeStorage();
    spare_.clearKeepingStorage();
  }
  listReply_.reset();
  if (fetched) {
    lastRecords_ = list.torrents().size();
    lastTextBytes_ = list.textBytes();
  }
  queue_.endRunning(fetched, list, services_.output);
  // What the caller left in the list is the memory for the next one, unless
  // it took the list away (and may hand memory back by `keepForNextList`).
  if (fetched && list.sizeInBytes() > 0) {
    spare_ = std::move(list);
    spare_.clearKeepingStorage();
  }
}

void WebuiClient::keepForNextList(TorrentSnapshot storage) {
  spare_ = std::move(storage);
  spare_.clearKeepingStorage();
}

bool WebuiClient::takeToken(const std::string& reply, WebuiToken& token) {
  std::string found = extractToken(reply);
  if (found.empty()) {
    printRed(services_.output, "* Couldn't get an authentication token from the WebUI!\n");
    return false;
  }
  encodeTokenForPath(found);
  token.token = std::move(found);
  token.cookies = extractCookies(reply);
  return true;
}

bool WebuiClient::readList(TorrentSnapshot& snapshot) {
  return printListReading(services_.output, listReply_->finished(snapshot),
                          [this] { return listReply_->jsonSample(maxDumpedReplyBytes); });
}

}  // namespace corvane
