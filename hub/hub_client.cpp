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

HubClient::HubClient(const std::string& address, int port, const std::string& nick, Clock clock,
                     TextEncoding encoding)
    : HubClient(std::make_unique<TcpConnection>(address, port, clock), address, nick, clock,
                std::move(encoding)) {}

HubClient::HubClient(std::unique_ptr<TcpConnection> connection, const std::string& address,
                     const std::string& nick, Clock clock, TextEncoding encoding)
    : nick_(nick),
      wireNick_(encoding.fromUtf8(nick)),
      encoding_(encoding),
      connection_(std::move(connection)),
      clock_(std::move(clock)),
      commands_(nick, events_, [this](std::string_view text) { sendRaw(text); },
                std::move(encoding)),
      chat_(PacedOutbox::mainChat(maxWaitingAnnouncements)),
      private_(PacedOutbox::privateMessages(maxWaitingAnswers)) {
  events_.push(HubEventKind::Log, "CONN", address);
}

// Reading comes before sending: a hub that has closed is seen before paced
// texts are written into a connection that can no longer deliver them.
void HubClient::pump() {
  noteLoginComplete();
  if (readBuffer_.empty()) readBuffer_.resize(maxReadPerPump);
  // Bytes that arrived before a close are still handled: they may hold the
  // hub's last words (a refusal and its notice). Nothing reads into the
  // buffer while its messages are handled: answers only send.
  const std::size_t count = connection_->receiveInto(readBuffer_.data(), readBuffer_.size());
  if (count == 0) return;
  const std::string_view chunk(readBuffer_.data(), count);
  if (tracing_) events_.push(HubEventKind::Log, "RECV", chunk);
  handleChunk(chunk);
}

void HubClient::sendDue() {
  connection_->flush();
  noteLoginComplete();
  sendDueChat();
  sendDuePrivate();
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
    events_.push(HubEventKind::Log, "ERROR", "Unfinished message longer than 16 MiB dropped");
    unfinished_.clear();
    unfinished_.shrink_to_fit();
    discarding_ = true;
  }
}

void HubClient::handleMessage(std::string_view message) {
  if (!message.empty() && message.front() == '$') {
    const bool greeted = commands_.isGreeted();
    commands_.handle(message);
    // The greeting made the client send its information: the hub's time
    // to take the login counts from here.
    if (!greeted && commands_.isGreeted()) ownInfoSentAt_ = clock_();
    return;
  }
  if (!message.empty() && message.front() == '<') {
    const std::size_t p = message.find("> ");
    if (p == std::string_view::npos) {
      events_.push(HubEventKind::Log, "ERROR", "Invalid public message");
    } else {
      HubEvent& chat = events_.push(HubEventKind::PublicChat);
      chat.name.assign(fromHubEncoding(message.substr(1, p - 1), encoding_, converted_));
      appendUnescapedChat(chat.text, message.substr(p + 2), encoding_);
    }
    return;
  }
  events_.push(HubEventKind::HubText, "", fromHubEncoding(message, encoding_, converted_));
}

bool HubClient::takeEvent(HubEvent& event) { return events_.pop(event); }

bool HubClient::isConnected() const { return connection_->isOpen(); }

bool HubClient::loginSettled(std::uint32_t now) const {
  return commands_.isGreeted() &&
         (commands_.hasOwnInfoBack() || elapsedMs(ownInfoSentAt_, now) >= loginSettleMs);
}

bool HubClient::hasJoined() const { return loginComplete_ || loginSettled(clock_()); }

// Kept once seen: 49.7 days on, the tick's difference from the moment the
// information was sent would look small again.
void HubClient::noteLoginComplete() {
  if (!loginComplete_ && loginSettled(clock_())) loginComplete_ = true;
}

platform::ConnectFailure HubClient::connectFailure() const {
  return connection_->connectFailure();
}

// The owner holds its own texts until the login is complete, so the moment
// a hub that never answers is taken to have finished must wake it.
void HubClient::addWaits(WaitSet& set) const {
  connection_->addWaits(set);
  if (commands_.isGreeted() && !hasJoined()) {
    set.wakeWithin(msLeft(ownInfoSentAt_, clock_(), loginSettleMs));
  }
  set.wakeWithin(msUntilChatDue());
  set.wakeWithin(msUntilPrivateDue());
}

void HubClient::sendRaw(std::string_view text) {
  if (!connection_->isOpen()) return;
  if (tracing_) events_.push(HubEventKind::Log, "SEND", traceOfSent(text));
  connection_->sendText(text);
}

// Texts that fell due since the last send leave first and make room; the
// new one then leaves at once when its time has come.
bool HubClient::sendChat(std::string_view text) {
  if (!connection_->isOpen()) return false;
  sendDueChat();
  if (!chat_.add({}, text)) return false;
  sendDueChat();
  return true;
}

// The clock is read once for all texts that leave together, so a burst
// counts as leaving at one moment. Only the text from outside is escaped:
// the own nick and the frame are protocol and go out as they stand (the
// nick in the hub's encoding, as it logged in).
void HubClient::sendDueChat() {
  if (chat_.empty()) return;
  noteLoginComplete();
  if (!loginComplete_) return;
  const std::uint32_t now = clock_();
  while (connection_->isOpen() && chat_.takeDue(now, leaving_)) {
    frame_.assign("<").append(wireNick_).append("> ");
    appendEscapedChat(frame_, leaving_.text, encoding_);
    frame_.push_back('|');
    sendRaw(frame_);
  }
}

std::uint32_t HubClient::msUntilChatDue() const {
  if (chat_.empty() || !connection_->isOpen()) return noChatDue;
  const std::uint32_t now = clock_();
  if (!loginComplete_ && !loginSettled(now)) {
    // Nothing has left yet, so the pace lets the texts go the moment the
    // login is complete.
    if (!commands_.isGreeted()) return noChatDue;
    return msLeft(ownInfoSentAt_, now, loginSettleMs);
  }
  return chat_.msUntilDue(now);
}

std::deque<std::string> HubClient::takeUnsentChat() {
  std::deque<std::string> unsent;
  for (OutboxText& waiting : chat_.takeAll()) unsent.push_back(std::move(waiting.text));
  return unsent;
}

// As for the main chat.
bool HubClient::sendPrivate(std::string_view recipient, std::string_view text) {
  if (!connection_->isOpen()) return false;
  sendDuePrivate();
  if (!private_.add(recipient, text)) return false;
  sendDuePrivate();
  return true;
}

void HubClient::sendDuePrivate() {
  if (private_.empty()) return;
  const std::uint32_t now = clock_();
  while (connection_->isOpen() && private_.takeDue(now, leaving_)) {
    sendPrivateNow(leaving_.recipient, leaving_.text);
  }
}

// Only the text from outside is escaped: the nicks and the frame are
// protocol and go out as they stand, in the hub's encoding: a nick read
// from the hub goes back in the bytes it came in.
void HubClient::sendPrivateNow(std::string_view recipient, std::string_view text) {
  frame_.assign("$To: ").append(inHubEncoding(recipient, encoding_, converted_));
  frame_.append(" From: ").append(wireNick_);
  frame_.append(" $<").append(wireNick_).append("> ");
  appendEscapedChat(frame_, text, encoding_);
  frame_.push_back('|');
  sendRaw(frame_);
}

std::uint32_t HubClient::msUntilPrivateDue() const {
  if (private_.empty() || !connection_->isOpen()) return noPrivateDue;
  return private_.msUntilDue(clock_());
}

void HubClient::sendPassword(std::string_view password) {
  frame_.assign("$MyPass ").append(inHubEncoding(password, encoding_, converted_)).push_back('|');
  sendRaw(frame_);
  commands_.setPasswordSent();
}

void HubClient::setTracing(bool on) { tracing_ = on; }

}  // namespace corvane
