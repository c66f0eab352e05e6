#include "webui/api_client.h"

#include <exception>
#include <utility>

#include "webui/reply_fields.h"
#include "webui/status_lines.h"

namespace corvane {

ApiClient::ApiClient(std::unique_ptr<TorrentApi> api, WebuiEndpoint endpoint,
                     WebuiServices services)
    : api_(std::move(api)),
      endpoint_(std::move(endpoint)),
      services_(std::move(services)),
      // A few bytes beyond the sample shown, so that it tells whether
      // more followed.
      listReader_(*api_, services_.clock, WebuiClient::maxDumpedReplyBytes + 4) {}

ApiClient::~ApiClient() = default;

bool ApiClient::queueRefresh(ListDone done) { return queue_.queueRefresh(std::move(done)); }

bool ApiClient::queueAdd(const std::string& url, AddDone done) {
  return queue_.queueAdd(url, std::move(done));
}

bool ApiClient::isIdle() const { return queue_.isIdle(); }

// As in the uTorrent client, steps that end at once lead straight to the
// next, so one pump may run several exchanges.
void ApiClient::pump() {
  for (;;) {
    if (!queue_.isRunning()) {
      if (!queue_.hasWaiting()) return;
      startNext();
    }
    exchange_->pump();
    if (!exchange_->isDone()) return;
    exchangeEnded();
  }
}

void ApiClient::addWaits(WaitSet& set) const {
  if (exchange_ != nullptr) exchange_->addWaits(set);
}

void ApiClient::startNext() {
  const QueuedOperation& queued = queue_.startNext();
  operation_ = ApiOperation();
  operation_.kind = queued.kind == QueuedOperation::Kind::Refresh ? ApiOperation::Kind::Refresh
                                                                  : ApiOperation::Kind::Add;
  operation_.url = queued.url;
  api_->begin(operation_);
  request_ = buildRequest(endpoint_, api_->request(operation_, endpoint_));
  send(false);
}

// `again`: the same request, on a new connection, after the kept one was
// found closed.
void ApiClient::send(bool again) {
  resent_ = again;
  listing_ = api_->asksForList(operation_);
  if (listing_) listReader_.reset();
  exchange_ = std::make_unique<HttpExchange>(endpoint_, request_, std::move(kept_), services_,
                                             listing_ ? &listReader_ : nullptr);
}

void ApiClient::exchangeEnded() {
  if (exchange_->foundKeptClosed() && !resent_) {
    send(true);
    return;
  }
  ApiReply reply;
  reply.replied = exchange_->succeeded();
  reply.timedOut = exchange_->timedOut();
  reply.text = listing_ ? listReader_.head() : exchange_->takeResponse();
  if (reply.replied && !closesConnection(reply.text)) kept_ = exchange_->releaseConnection();
  exchange_.reset();

  const ApiVerdict verdict = api_->afterReply(operation_, reply);
  printRefusedLogin(services_.output, verdict.refusedLogin);
  TorrentSnapshot list;  // stays empty unless the list is read
  switch (verdict.kind) {
    case ApiVerdict::Kind::Send:
      request_ = buildRequest(endpoint_, api_->request(operation_, endpoint_));
      send(false);
      return;
    case ApiVerdict::Kind::List: {
      const bool fetched = readList(list);
      queue_.endRunning(fetched, list, services_.output);
      return;
    }
    case ApiVerdict::Kind::Succeeded:
      queue_.endRunning(true, list, services_.output);
      return;
    case ApiVerdict::Kind::Failed:
      if (operation_.kind == ApiOperation::Kind::Refresh) printNoList(services_.output);
      queue_.endRunning(false, list, services_.output);
      return;
  }
}

bool ApiClient::readList(TorrentSnapshot& list) {
  ListReading reading;
  try {
    reading = listReader_.finish(list);
  } catch (const std::exception&) {
    // No memory for the list: the last good list stays.
    reading = ListReading{ListOutcome::Malformed, 0};
  }
  return printListReading(services_.output, reading, [this] {
    return listReader_.bodySample(WebuiClient::maxDumpedReplyBytes);
  });
}

}  // namespace corvane
