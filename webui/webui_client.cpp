#include "webui/webui_client.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "json/json_value.h"
#include "util/console.h"
#include "util/format.h"
#include "webui/http_reply_reader.h"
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

struct WebuiClient::Operation {
  enum class Kind { Refresh, Add };
  Kind kind = Kind::Refresh;
  std::string url;    // Add
  AddDone addDone;    // Add
  ListDone listDone;  // Refresh
  bool tokenIn = false;  // the token step is over and the second exchange runs
  WebuiToken token;
};

WebuiClient::WebuiClient(WebuiEndpoint endpoint, WebuiServices services)
    : endpoint_(std::move(endpoint)), services_(std::move(services)) {}

WebuiClient::~WebuiClient() = default;

bool WebuiClient::queueRefresh(ListDone done) {
  if (hasRefresh()) return false;
  Operation operation;
  operation.kind = Operation::Kind::Refresh;
  operation.listDone = std::move(done);
  waiting_.push_back(std::move(operation));
  return true;
}

bool WebuiClient::queueAdd(const std::string& url, AddDone done) {
  if (waitingAdds() >= maxWaitingAdds) return false;
  Operation operation;
  operation.kind = Operation::Kind::Add;
  operation.url = url;
  operation.addDone = std::move(done);
  waiting_.push_back(std::move(operation));
  return true;
}

bool WebuiClient::isIdle() const { return running_ == nullptr && waiting_.empty(); }

// Counted, not kept: the queue holds at most one refresh and
// `maxWaitingAdds` adds.
bool WebuiClient::hasRefresh() const {
  const auto isRefresh = [](const Operation& operation) {
    return operation.kind == Operation::Kind::Refresh;
  };
  return (running_ != nullptr && isRefresh(*running_)) ||
         std::any_of(waiting_.begin(), waiting_.end(), isRefresh);
}

std::size_t WebuiClient::waitingAdds() const {
  return static_cast<std::size_t>(
      std::count_if(waiting_.begin(), waiting_.end(), [](const Operation& operation) {
        return operation.kind == Operation::Kind::Add;
      }));
}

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
    if (running_ == nullptr) {
      if (waiting_.empty()) return;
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
  running_ = std::make_unique<Operation>(std::move(waiting_.front()));
  waiting_.pop_front();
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
  exchange_ = std::make_unique<HttpExchange>(endpoint_, "/gui/?list=1&token=" + running_->token.token,
                                             running_->token.cookies, services_, *listReply_);
}

void WebuiClient::exchangeEnded() {
  const bool replied = exchange_->succeeded();
  const bool timedOut = exchange_->timedOut();
  std::string reply = exchange_->takeResponse();
  exchange_.reset();
  if (replied) reportRefusedLogin(listReply_ != nullptr ? listReply_->status() : httpStatusOf(reply));
  Operation& operation = *running_;
  TorrentSnapshot list;  // none: an operation that ends here has no list
  if (!operation.tokenIn) {
    // A failed exchange has printed its own line already.
    if (!replied || !takeToken(reply, operation.token)) {
      endOperation(false, list);
      return;
    }
    operation.tokenIn = true;
    if (operation.kind == Operation::Kind::Refresh) {
      startListExchange();
    } else {
      std::string encodedUrl = operation.url;
      urlEncode(encodedUrl);
      startExchange("/gui/?token=" + operation.token.token + "&action=add-url&s=" + encodedUrl,
                    operation.token.cookies);
    }
    return;
  }
  if (operation.kind == Operation::Kind::Refresh) {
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
  endOperation(replied && !timedOut && isAddTaken(reply), list);
}

// The list exchange has ended, and the list that came (`replied`) is made.
void WebuiClient::listEnded(bool replied) {
  TorrentSnapshot list;  // stays empty unless the list is read
  const bool fetched = replied && readList(list);
  if (!replied) printRed("* Couldn't get the list of torrents!\n");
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
  endOperation(fetched, list);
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

// The operation leaves the client before its caller hears of it, so the
// caller may queue the next one at once.
void WebuiClient::endOperation(bool succeeded, TorrentSnapshot& list) {
  const std::unique_ptr<Operation> ended = std::move(running_);
  if (ended->kind == Operation::Kind::Refresh) {
    if (ended->listDone) ended->listDone(succeeded, list);
    return;
  }
  if (!succeeded) printRed("* Couldn't add " + displayable(ended->url) + ".\n");
  if (ended->addDone) ended->addDone(succeeded);
}

void WebuiClient::reportRefusedLogin(int replyStatus) const {
  const int status = refusedLoginCode(replyStatus);
  if (status == 0) return;
  printRed(formatString("* The WebUI refused the login (HTTP %d): check User and Pass.\n", status));
}

bool WebuiClient::takeToken(const std::string& reply, WebuiToken& token) {
  std::string found = extractToken(reply);
  if (found.empty()) {
    printRed("* Couldn't get an authentication token from the WebUI!\n");
    return false;
  }
  encodeTokenForPath(found);
  token.token = std::move(found);
  token.cookies = extractCookies(reply);
  return true;
}

bool WebuiClient::readList(TorrentSnapshot& snapshot) {
  const ListReading reading = listReply_->finished(snapshot);
  switch (reading.outcome) {
    case ListOutcome::Read:
      printRed(formatString("* Retrieved list of %d torrents.\n", static_cast<int>(reading.count)));
      return true;
    case ListOutcome::NotParsed:
      printRed("* Failed to parse JSON!\n", true);
      printRed("* The following JSON failed to parse:\n" +
               listReply_->jsonSample(maxDumpedReplyBytes) + "\n");
      return false;
    case ListOutcome::Malformed:
      break;
  }
  printRed("* Malformed JSON response!\n", true);
  return false;
}

void WebuiClient::printRed(std::string_view line, bool intensity) const {
  services_.output.setColour(true, false, false, intensity);
  services_.output.print(line);
}

}  // namespace corvane
