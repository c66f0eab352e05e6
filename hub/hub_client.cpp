#include "hub/hub_client.h"

#include <utility>

#include "app/format.h"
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
    : HubClient(std::make_unique<TcpConnection>(address, port), address, nick, std::move(clock)) {}

HubClient::HubClient(std::unique_ptr<TcpConnection> connection, const std::string& address,
                     const std::string& nick, Clock clock)
    : nick_(nick), connection_(std::move(connection)), clock_(std::move(clock)) {
  connection_->receive();
  postEvent(HubEventKind::Log, "CONN", address);
}

void HubClient::pump() {
  connection_->flush();
  sendDueChat();
  connection_->receive();
  // Bytes that arrived before a close are still handled: they may hold the
  // hub's last words (a refusal and its notice).
  std::string chunk = connection_->takeReceived();
  if (chunk.empty()) return;
  // The trace owns the chunk and the messages are read from it: a deque
  // keeps its elements in place while more are appended behind them.
  events_.push_back(HubEvent{HubEventKind::Log, "RECV", std::move(chunk)});
  handleChunk(events_.back().text);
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
      events_.push_back(HubEvent{HubEventKind::PublicChat, std::string(message.substr(1, p - 1)),
                                 unescapeChat(message.substr(p + 2))});
    }
    return;
  }
  postEvent(HubEventKind::HubText, "", message);
}

HubEvent HubClient::nextEvent() {
  // Pumping only when the queue is empty keeps the order of events and
  // still reads for as long as the hub keeps sending, without one read per
  // event handed out.
  if (events_.empty()) pump();
  if (events_.empty()) return HubEvent{};
  HubEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

bool HubClient::isConnected() const { return connection_->isOpen(); }

void HubClient::waitForTraffic(std::uint32_t timeoutMs) { connection_->wait(timeoutMs); }

void HubClient::sendRaw(std::string_view text) {
  if (!connection_->isOpen()) return;
  postEvent(HubEventKind::Log, "SEND", traceOfSent(text));
  connection_->sendText(text);
  connection_->receive();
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
    const std::string escaped = escapeChat(unsentChat_.front());
    unsentChat_.pop_front();
    pacer_.recordLeft(now);
    sendRaw(formatString("<%s> %s|", nick_.c_str(), escaped.c_str()));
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
  const std::string escaped = escapeChat(text);
  sendRaw(formatString("$To: %.*s From: %s $<%s> %s|", static_cast<int>(recipient.size()),
                       recipient.data(), nick_.c_str(), nick_.c_str(), escaped.c_str()));
}

void HubClient::setPasswordSent() { passwordSent_ = true; }

void HubClient::postEvent(HubEventKind kind, std::string_view name, std::string_view text) {
  events_.push_back(HubEvent{kind, std::string(name), std::string(text)});
}

}  // namespace corvane
