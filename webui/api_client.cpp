#include "webui/api_client.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "util/console.h"
#include "util/format.h"
#include "webui/reply_fields.h"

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

bool ApiClient::queueRefresh(ListDone done) {
  if (hasRefresh()) return false;
  Queued queued;
  queued.operation.kind = ApiOperation::Kind::Refresh;
  queued.listDone = std::move(done);
  waiting_.push_back(std::move(queued));
  return true;
}

bool ApiClient::queueAdd(const std::string& url, AddDone done) {
  if (waitingAdds() >= WebuiClient::maxWaitingAdds) return false;
  Queued queued;
  queued.operation.kind = ApiOperation::Kind::Add;
  queued.operation.url = url;
  queued.addDone = std::move(done);
  waiting_.push_back(std::move(queued));
  return true;
}

bool ApiClient::isIdle() const { return running_ == nullptr && waiting_.empty(); }

bool ApiClient::hasRefresh() const {
  const auto isRefresh = [](const Queued& queued) {
    return queued.operation.kind == ApiOperation::Kind::Refresh;
  };
  return (running_ != nullptr && isRefresh(*running_)) ||
         std::any_of(waiting_.begin(), waiting_.end(), isRefresh);
}

std::size_t ApiClient::waitingAdds() const {
  return static_cast<std::size_t>(
      std::count_if(waiting_.begin(), waiting_.end(), [](const Queued& queued) {
        return queued.operation.kind == ApiOperation::Kind::Add;
      }));
}

// As in the uTorrent client, steps that end at once lead straight to the
// next, so one pump may run several exchanges.
void ApiClient::pump() {
  for (;;) {
    if (running_ == nullptr) {
      if (waiting_.empty()) return;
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
  running_ = std::make_unique<Queued>(std::move(waiting_.front()));
  waiting_.pop_front();
  api_->begin(running_->operation);
  request_ = buildRequest(endpoint_, api_->request(running_->operation, endpoint_));
  send(false);
}

// `again`: the same request, on a new connection, after the kept one was
// found closed.
void ApiClient::send(bool again) {
  resent_ = again;
  listing_ = api_->asksForList(running_->operation);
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

  const ApiVerdict verdict = api_->afterReply(running_->operation, reply);
  if (verdict.refusedLogin != 0) {
    printRed(formatString("* The WebUI refused the login (HTTP %d): check User and Pass.\n",
                          verdict.refusedLogin));
  }
  TorrentSnapshot list;  // stays empty unless the list is read
  switch (verdict.kind) {
    case ApiVerdict::Kind::Send:
      request_ = buildRequest(endpoint_, api_->request(running_->operation, endpoint_));
      send(false);
      return;
    case ApiVerdict::Kind::List: {
      const bool fetched = readList(list);
      endOperation(fetched, list);
      return;
    }
    case ApiVerdict::Kind::Succeeded:
      endOperation(true, list);
      return;
    case ApiVerdict::Kind::Failed:
      if (running_->operation.kind == ApiOperation::Kind::Refresh) {
        printRed("* Couldn't get the list of torrents!\n");
      }
      endOperation(false, list);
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
  switch (reading.outcome) {
    case ListOutcome::Read:
      printRed(formatString("* Retrieved list of %d torrents.\n", static_cast<int>(reading.count)));
      return true;
    case ListOutcome::NotParsed:
      printRed("* Failed to parse JSON!\n", true);
      printRed("* The following JSON failed to parse:\n" +
               listReader_.bodySample(WebuiClient::maxDumpedReplyBytes) + "\n");
      return false;
    case ListOutcome::Malformed:
      break;
  }
  printRed("* Malformed JSON response!\n", true);
  return false;
}

// The operation leaves the client before its caller hears of it, so the
// caller may queue the next one at once.
void ApiClient::endOperation(bool succeeded, TorrentSnapshot& list) {
  const std::unique_ptr<Queued> ended = std::move(running_);
  if (ended->operation.kind == ApiOperation::Kind::Refresh) {
    if (ended->listDone) ended->listDone(succeeded, list);
    return;
  }
  if (!succeeded) printRed("* Couldn't add " + displayable(ended->operation.url) + ".\n");
  if (ended->addDone) ended->addDone(succeeded);
}

void ApiClient::printRed(std::string_view line, bool intensity) const {
  services_.output.setColour(true, false, false, intensity);
  services_.output.print(line);
}

}  // namespace corvane
