/*
 * Sends texts, returns unsent chat and bounds the memory an unfinished incoming message takes.
 * Past the bound, dropOverLong discards the text and sets discarding_. skipDropped then swallows
 * later chunks up to the next terminator, where normal reading resumes.
 */
#include "hub/hub_link.h"

#include "hub/hub_limits.h"

namespace corvane {

HubLink::HubLink(std::unique_ptr<TcpConnection> connection, const std::string& address,
                 std::string nick, Clock clock, Framing framing, TraceOfSent traceOfSent)
    : nick_(std::move(nick)),
      connection_(std::move(connection)),
      clock_(std::move(clock)),
      framing_(framing),
      traceOfSent_(traceOfSent),
      chat_(PacedOutbox::mainChat(maxWaitingAnnouncements)),
      private_(PacedOutbox::privateMessages(maxWaitingAnswers)) {
  events_.push(HubEventKind::Log, "CONN", address);
}

void HubLink::sendRaw(std::string_view text) {
  if (!connection_->isOpen()) return;
  if (tracing_) events_.push(HubEventKind::Log, "SEND", traceOfSent_(text));
  connection_->sendText(text);
}

std::deque<std::string> HubLink::takeUnsentChat() {
  std::deque<std::string> unsent;
  for (OutboxText& waiting : chat_.takeAll()) unsent.push_back(std::move(waiting.text));
  return unsent;
}

bool HubLink::skipDropped(std::string_view& chunk) {
  if (!discarding_) return true;
  // The rest of an over-long message: skip it up to its end.
  const std::size_t end = chunk.find(framing_.terminator);
  // No terminator yet: discarding_ stays set, so the next chunk is skipped too.
  if (end == std::string_view::npos) return false;
  discarding_ = false;
  // The terminator goes as well: with '|', "xyz|abc" leaves "abc".
  chunk.remove_prefix(end + 1);
  return true;
}

void HubLink::dropOverLong() {
  if (unfinished_.size() <= framing_.maxUnfinished) return;
  events_.push(HubEventKind::Log, "ERROR", framing_.tooLong);
  unfinished_.clear();
  // clear() alone would keep the grown buffer allocated.
  unfinished_.shrink_to_fit();
  discarding_ = true;
}

}  // namespace corvane
