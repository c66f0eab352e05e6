#include "hub/hub_client.h"

#include <utility>

#include "hub/chat_escape.h"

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
    : HubLink(std::move(connection), address, nick, std::move(clock),
              Framing{'|', maxUnfinishedMessage, "Unfinished message longer than 16 MiB dropped"},
              traceOfSent),
      wireNick_(encoding.fromUtf8(nick)),
      encoding_(encoding),
      commands_(nick, events(), [this](std::string_view text) { sendRaw(text); },
                std::move(encoding)) {}

// Reading comes before sending: a hub that has closed is seen before paced
// texts are written into a connection that can no longer deliver them.
void HubClient::pump() {
  noteLoginComplete();
  receive([this](std::string_view message) { handleMessage(message); });
}

void HubClient::sendDue() {
  connection().flush();
  noteLoginComplete();
  sendDueChat();
  sendDuePrivate();
}

void HubClient::handleMessage(std::string_view message) {
  if (!message.empty() && message.front() == '$') {
    const bool greeted = commands_.isGreeted();
    commands_.handle(message);
    // The greeting made the client send its information: the hub's time
    // to take the login counts from here.
    if (!greeted && commands_.isGreeted()) ownInfoSentAt_ = now();
    return;
  }
  if (!message.empty() && message.front() == '<') {
    const std::size_t p = message.find("> ");
    if (p == std::string_view::npos) {
      events().push(HubEventKind::Log, "ERROR", "Invalid public message");
    } else {
      HubEvent& chat = events().push(HubEventKind::PublicChat);
      chat.name.assign(fromHubEncoding(message.substr(1, p - 1), encoding_, converted_));
      appendUnescapedChat(chat.text, message.substr(p + 2), encoding_);
    }
    return;
  }
  events().push(HubEventKind::HubText, "", fromHubEncoding(message, encoding_, converted_));
}

bool HubClient::loginSettled(std::uint32_t at) const {
  return commands_.isGreeted() &&
         (commands_.hasOwnInfoBack() || elapsedMs(ownInfoSentAt_, at) >= loginSettleMs);
}

bool HubClient::hasJoined() const { return loginComplete_ || loginSettled(now()); }

// Kept once seen: 49.7 days on, the tick's difference from the moment the
// information was sent would look small again.
void HubClient::noteLoginComplete() {
  if (!loginComplete_ && loginSettled(now())) loginComplete_ = true;
}

// The owner holds its own texts until the login is complete, so the moment
// a hub that never answers is taken to have finished must wake it.
void HubClient::addWaits(WaitSet& set) const {
  connection().addWaits(set);
  if (commands_.isGreeted() && !hasJoined()) {
    set.wakeWithin(msLeft(ownInfoSentAt_, now(), loginSettleMs));
  }
  set.wakeWithin(msUntilChatDue());
  set.wakeWithin(msUntilPrivateDue());
}

// Texts that fell due since the last send leave first and make room; the
// new one then leaves at once when its time has come.
bool HubClient::sendChat(std::string_view text) {
  return offer(chatOutbox(), {}, text, [this] { sendDueChat(); });
}

// The clock is read once for all texts that leave together, so a burst
// counts as leaving at one moment. Only the text from outside is escaped:
// the own nick and the frame are protocol and go out as they stand (the
// nick in the hub's encoding, as it logged in).
void HubClient::sendDueChat() {
  if (chatOutbox().empty()) return;
  noteLoginComplete();
  if (!loginComplete_) return;
  const std::uint32_t at = now();
  while (connection().isOpen() && chatOutbox().takeDue(at, leaving_)) {
    frame_.assign("<").append(wireNick_).append("> ");
    appendEscapedChat(frame_, leaving_.text, encoding_);
    frame_.push_back('|');
    sendRaw(frame_);
  }
}

std::uint32_t HubClient::msUntilChatDue() const {
  if (chatOutbox().empty() || !connection().isOpen()) return noChatDue;
  const std::uint32_t at = now();
  if (!loginComplete_ && !loginSettled(at)) {
    // Nothing has left yet, so the pace lets the texts go the moment the
    // login is complete.
    if (!commands_.isGreeted()) return noChatDue;
    return msLeft(ownInfoSentAt_, at, loginSettleMs);
  }
  return chatOutbox().msUntilDue(at);
}

// As for the main chat.
bool HubClient::sendPrivate(std::string_view recipient, std::string_view text) {
  return offer(privateOutbox(), recipient, text, [this] { sendDuePrivate(); });
}

void HubClient::sendDuePrivate() {
  if (privateOutbox().empty()) return;
  const std::uint32_t at = now();
  while (connection().isOpen() && privateOutbox().takeDue(at, leaving_)) {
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
  if (privateOutbox().empty() || !connection().isOpen()) return noPrivateDue;
  return privateOutbox().msUntilDue(now());
}

void HubClient::sendPassword(std::string_view password) {
  frame_.assign("$MyPass ").append(inHubEncoding(password, encoding_, converted_)).push_back('|');
  sendRaw(frame_);
  commands_.setPasswordSent();
}

}  // namespace corvane
