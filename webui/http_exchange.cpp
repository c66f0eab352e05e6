#include "webui/http_exchange.h"

#include <algorithm>
#include <utility>

#include "net/connect_failure.h"
#include "net/host_port.h"
#include "util/format.h"

namespace corvane {

HttpExchange::HttpExchange(const WebuiEndpoint& endpoint, std::string_view path,
                           std::string_view cookies, const WebuiServices& services)
    : services_(services),
      address_(endpoint.address),
      port_(endpoint.port),
      connection_(openConnection(services, endpoint.address, endpoint.port)),
      reply_(httpMaxReplyBytes) {
  connection_->sendText(buildGetRequest(endpoint, path, cookies));
}

HttpExchange::HttpExchange(const WebuiEndpoint& endpoint, std::string_view path,
                           std::string_view cookies, const WebuiServices& services,
                           HttpReplySink& sink)
    : services_(services),
      address_(endpoint.address),
      port_(endpoint.port),
      connection_(openConnection(services, endpoint.address, endpoint.port)),
      reply_(httpMaxReplyBytes, sink),
      handsOn_(true) {
  connection_->sendText(buildGetRequest(endpoint, path, cookies));
}

HttpExchange::HttpExchange(const WebuiEndpoint& endpoint, std::string request,
                           std::unique_ptr<TcpConnection> kept, const WebuiServices& services,
                           HttpReplySink* sink)
    : services_(services),
      address_(endpoint.address),
      port_(endpoint.port),
      reply_(sink != nullptr ? HttpReplyReader(httpMaxReplyBytes, *sink)
                             : HttpReplyReader(httpMaxReplyBytes)),
      handsOn_(sink != nullptr),
      keeps_(true) {
  reused_ = kept != nullptr && kept->isOpen();
  connection_ = reused_ ? std::move(kept) : openConnection(services, endpoint.address, endpoint.port);
  connection_->sendText(request);
}

std::unique_ptr<TcpConnection> HttpExchange::releaseConnection() {
  if (!done_ || !keeps_ || connection_ == nullptr || !connection_->isOpen()) return nullptr;
  return std::move(connection_);
}

void HttpExchange::pump() {
  if (done_) return;
  connection_->flush();
  if (connection_->isConnecting()) return;
  if (!collecting_) {
    // A connect that failed or timed out ends here, with nothing received.
    if (!connection_->isOpen()) {
      const platform::ConnectFailure failure = connection_->connectFailure();
      if (failure != platform::ConnectFailure::None) {
        services_.output.setColour(true, false, false, false);
        services_.output.print(formatString("* Couldn't connect to %s: %s.\n",
                                            formatHostPort(address_, port_).c_str(),
                                            connectFailureText(failure)));
      }
      finish();
      return;
    }
    // The request is on its way: the time limit counts from here, so the
    // look-up and the connect do not count against it.
    collecting_ = true;
    collectStart_ = services_.clock();
  }
  collect();
}

void HttpExchange::collect() {
  if (readBuffer_.empty()) readBuffer_.resize(readBytes);
  for (std::size_t taken = 0; taken < maxBytesPerPump && reply_.wantsMore();) {
    const std::size_t count = connection_->receiveInto(
        readBuffer_.data(), std::min(readBuffer_.size(), maxBytesPerPump - taken));
    if (count == 0) break;
    // Every byte goes on, zero bytes too: a Content-Length counts them.
    reply_.append(std::string_view(readBuffer_.data(), count));
    taken += count;
  }
  if (reply_.isOverLimit()) {
    services_.output.print("* Reply too large.\n");
    finish();
    return;
  }
  // A complete reply needs no close and no time-out: a WebUI (or a proxy
  // before it) may keep the connection open after it.
  if (reply_.isComplete() || reply_.isMalformed()) {
    finish();
    return;
  }
  if (elapsedMs(collectStart_, services_.clock()) > httpTimeLimitMs) {
    services_.output.print("* Timeout.\n");
    timedOut_ = true;
    finish();
    return;
  }
  if (!connection_->isOpen()) finish();
}

void HttpExchange::finish() {
  done_ = true;
  // Only a reply complete by its framing leaves the stream where the next
  // reply begins.
  if (!keeps_ || !reply_.isComplete()) connection_->close();
  succeeded_ = reply_.size() > 0;
  // A header section cut short is all the reply there was: the sink has it
  // too before anyone asks.
  if (handsOn_) reply_.take();
  if (succeeded_) return;
  // A peer may close a kept connection whenever it is idle; the request
  // then never reached it, and going again on a new connection is no
  // failure to tell.
  if (reused_ && !timedOut_) {
    foundKeptClosed_ = true;
    return;
  }
  services_.output.setColour(true, false, false, false);
  services_.output.print("* No response from the server!\n");
}

std::string HttpExchange::takeResponse() { return reply_.take(); }

void HttpExchange::addWaits(WaitSet& set) const {
  if (done_) return;
  connection_->addWaits(set);
  if (collecting_) {
    // Wake one millisecond after the limit is reached: it is passed only
    // when strictly more has elapsed.
    const std::uint32_t elapsed = elapsedMs(collectStart_, services_.clock());
    set.wakeWithin(elapsed > httpTimeLimitMs ? 0 : httpTimeLimitMs - elapsed + 1);
  }
}

}  // namespace corvane
