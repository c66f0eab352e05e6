#include "hub/hub_client.h"

#include <utility>

#include "hub/chat_escape.h"
#include "hub/framing.h"

namespace corvane {
namespace {

// The trace of a sent text with the password of a "$MyPass " message left
// out. Everything after the password's start is replaced, not only up to
// the next '|': a password may itself hold a '|'.
std::string traceOfSent(std::string_view text) {
  constexpr std::string_view passwordCommand = "$MyPass ";
  for (std::size_t start = 0; start <= text.size();) {
    if (text.substr(start, passwordCommand.size()) == passwordCommand) {
      std::string trace(text.substr(0, start + passwordCommand.size()));
      trace += "********|";
      return trace;
    }
    const std::size_t bar = text.find('|', start);
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return std::string(text);
}

}  // namespace

HubClient::HubClient(const std::string& address, int port, const std::string& nick, Clock clock)
    : HubClient(std::make_unique<TcpConnection>(address, port, clock), address, nick, clock) {}

HubClient::HubClient(std::unique_ptr<TcpConnection> connection, const std::string& address,
                     const std::string& nick, Clock clock)
    : nick_(nick), connection_(std::move(connection)), clock_(std::move(clock)) {
  connection_->receive();
  postEvent(HubEventKind::Log, "CONN", address);
}

void HubClient::pump() {
  connection_->flush();
  sendDueChat();
  sendDuePrivate();
  connection_->receive();
  // Bytes that arrived before a close are still handled: they may hold the
  // hub's last words (a refusal and its notice). The messages are read
  // from the client's own chunk buffer, which a receive during their
  // handling cannot touch.
  connection_->takeReceived(chunk_);
  if (chunk_.empty()) return;
  if (tracing_) postEvent(HubEventKind::Log, "RECV", chunk_);
  handleChunk(chunk_);
}

void HubClient::handleChunk(std::string_view chunk) {
  if (discarding_) {
    // The rest of an over-long message: skip it up to its end.
    const std::size_t end = chunk.find('|');
    if (end == std::string_view::npos) return;
    discarding_ = false;
    chunk.remove_prefix(end + 1);
  }
  const auto handle = [this](std::string_view message) { handleMessage(message); };
  if (unfinished_.empty()) {
    // The common case: messages are read straight from the chunk and only
    // its unfinished end is kept.
    unfinished_.assign(chunk.substr(forEachTerminated(chunk, "|", handle)));
  } else if (chunk.find('|') == std::string_view::npos) {
    // Only the new bytes can end the kept message, so a long one is not
    // searched again at every receive.
    unfinished_.append(chunk);
  } else {
    unfinished_.append(chunk);
    unfinished_.erase(0, forEachTerminated(unfinished_, "|", handle));
  }
  if (unfinished_.size() > maxUnfinishedMessage) {
    postEvent(HubEventKind::Log, "ERROR", "Unfinished message longer than 16 MiB dropped");
    unfinished_.clear();
    unfinished_.shrink_to_fit();
    discarding_ = true;
  }
}

void HubClient::handleMessage(std::string_view message) {
  if (!message.empty() && message.front() == '$') {
    handleCommand(message);
    return;
  }
  if (!message.empty() && message.front() == '<') {
    const std::size_t p = message.find("> ");
    if (p == std::string_view::npos) {
      postEvent(HubEventKind::Log, "ERROR", "Invalid public message");
    } else {
      HubEvent& chat = events_.push(HubEventKind::PublicChat);
      chat.name.assign(message.substr(1, p - 1));
      appendUnescapedChat(chat.text, message.substr(p + 2));
    }
    return;
  }
  postEvent(HubEventKind::HubText, "", message);
}

HubEvent HubClient::nextEvent() {
  HubEvent event;
  takeEvent(event);
  return event;
}

bool HubClient::takeEvent(HubEvent& event) {
  // Pumping only when the queue is empty keeps the order of events and
  // still reads for as long as the hub keeps sending, without one read per
  // event handed out.
  if (events_.empty()) pump();
  return events_.pop(event);
}

bool HubClient::isConnected() const { return connection_->isOpen(); }

void HubClient::addWaits(WaitSet& set) const {
  connection_->addWaits(set);
  set.wakeWithin(msUntilChatDue());
  set.wakeWithin(msUntilPrivateDue());
}

void HubClient::sendRaw(std::string_view text) {
  if (!connection_->isOpen()) return;
  if (tracing_) postEvent(HubEventKind::Log, "SEND", traceOfSent(text));
  connection_->sendText(text);
}

void HubClient::sendChat(std::string_view text) {
  if (!connection_->isOpen()) return;
  unsentChat_.emplace_back(text);
  sendDueChat();
}

// The clock is read once for all texts that leave together, so a burst
// counts as leaving at one moment. Only the text from outside is escaped:
// the own nick and the frame are protocol and go out as they stand.
void HubClient::sendDueChat() {
  if (unsentChat_.empty()) return;
  const std::uint32_t now = clock_();
  while (!unsentChat_.empty() && connection_->isOpen() && pacer_.mayLeave(now)) {
    pacer_.recordLeft(now);
    frame_.assign("<").append(nick_).append("> ");
    appendEscapedChat(frame_, unsentChat_.front());
    frame_.push_back('|');
    unsentChat_.pop_front();
    sendRaw(frame_);
  }
}

std::uint32_t HubClient::msUntilChatDue() const {
  if (unsentChat_.empty() || !connection_->isOpen()) return noChatDue;
  return pacer_.msUntilNext(clock_());
}

std::deque<std::string> HubClient::takeUnsentChat() {
  std::deque<std::string> unsent;
  unsent.swap(unsentChat_);
  return unsent;
}

void HubClient::sendPrivate(std::string_view recipient, std::string_view text) {
  if (!connection_->isOpen()) return;
  // The common case, an answer that may leave now, is sent without being
  // queued first.
  if (unsentPrivate_.empty()) {
    const std::uint32_t now = clock_();
    if (privatePacer_.msUntilNext(now, text) == 0) {
      privatePacer_.recordLeft(now, text);
      sendPrivateNow(recipient, text);
      return;
    }
  }
  unsentPrivate_.push_back(UnsentPrivate{std::string(recipient), std::string(text)});
}

// As for the main chat: one reading of the clock for all that leave
// together.
void HubClient::sendDuePrivate() {
  if (unsentPrivate_.empty()) return;
  const std::uint32_t now = clock_();
  while (!unsentPrivate_.empty() && connection_->isOpen() &&
         privatePacer_.msUntilNext(now, unsentPrivate_.front().text) == 0) {
    const UnsentPrivate message = std::move(unsentPrivate_.front());
    unsentPrivate_.pop_front();
    privatePacer_.recordLeft(now, message.text);
    sendPrivateNow(message.recipient, message.text);
  }
}

// Only the text from outside is escaped: the nicks and the frame are
// protocol and go out as they stand.
void HubClient::sendPrivateNow(std::string_view recipient, std::string_view text) {
  frame_.assign("$To: ").append(recipient).append(" From: ").append(nick_);
  frame_.append(" $<").append(nick_).append("> ");
  appendEscapedChat(frame_, text);
  frame_.push_back('|');
  sendRaw(frame_);
}

std::uint32_t HubClient::msUntilPrivateDue() const {
  if (unsentPrivate_.empty() || !connection_->isOpen()) return noPrivateDue;
  return privatePacer_.msUntilNext(clock_(), unsentPrivate_.front().text);
}

void HubClient::sendPassword(std::string_view password) {
  frame_.assign("$MyPass ").append(password).push_back('|');
  sendRaw(frame_);
  setPasswordSent();
}

void HubClient::setPasswordSent() { passwordSent_ = true; }

void HubClient::setTracing(bool on) { tracing_ = on; }

void HubClient::postEvent(HubEventKind kind, std::string_view name, std::string_view text) {
  events_.push(kind, name, text);
}

}  // namespace corvane
