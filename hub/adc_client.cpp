#include "hub/adc_client.h"

#include <utility>

#include "hub/adc_message.h"
#include "hub/adc_text.h"
#include "hub/framing.h"

namespace corvane {
namespace {

// The trace of a sent text with the password's answer left out: it proves
// the password to the hub for this login, so it is as secret as the
// password while the login lasts.
std::string traceOfSent(std::string_view text) {
  constexpr std::string_view answerCommand = "HPAS ";
  if (text.substr(0, answerCommand.size()) == answerCommand) {
    return std::string(answerCommand) + "********\n";
  }
  return std::string(text);
}

std::uint32_t later(std::uint32_t a, std::uint32_t b) { return a > b ? a : b; }

}  // namespace

AdcClient::AdcClient(std::unique_ptr<TcpConnection> connection, const std::string& address,
                     AdcIdentity identity, Clock clock)
    : nick_(identity.nick),
      connection_(std::move(connection)),
      clock_(std::move(clock)),
      commands_(std::move(identity), events_, [this](std::string_view text) { sendRaw(text); }),
      chat_(PacedOutbox::mainChat(maxWaitingAnnouncements)),
      private_(PacedOutbox::privateMessages(maxWaitingAnswers)) {
  events_.push(HubEventKind::Log, "CONN", address);
  // The client speaks first on ADC; what the socket cannot take while the
  // connect runs waits in the connection.
  sendRaw(AdcCommands::supportsMessage);
}

// Reading comes before sending, as on NMDC: a hub that has closed is seen
// before paced texts are written into the connection.
void AdcClient::pump() {
  if (readBuffer_.empty()) readBuffer_.resize(maxReadPerPump);
  const std::size_t count = connection_->receiveInto(readBuffer_.data(), readBuffer_.size());
  if (count == 0) return;
  const std::string_view chunk(readBuffer_.data(), count);
  if (tracing_) events_.push(HubEventKind::Log, "RECV", chunk);
  handleChunk(chunk);
  // The hub has said its last word; what it sends after is not read.
  if (commands_.hasEnded()) connection_->close();
}

void AdcClient::sendDue() {
  connection_->flush();
  sendDueChat();
  sendDuePrivate();
}

void AdcClient::handleChunk(std::string_view chunk) {
  if (discarding_) {
    const std::size_t end = chunk.find('\n');
    if (end == std::string_view::npos) return;
    discarding_ = false;
    chunk.remove_prefix(end + 1);
  }
  const auto handle = [this](std::string_view message) {
    if (!commands_.hasEnded()) commands_.handle(message);
  };
  if (unfinished_.empty()) {
    unfinished_.assign(chunk.substr(forEachTerminated(chunk, "\n", handle)));
  } else if (chunk.find('\n') == std::string_view::npos) {
    unfinished_.append(chunk);
  } else {
    unfinished_.append(chunk);
    unfinished_.erase(0, forEachTerminated(unfinished_, "\n", handle));
  }
  if (unfinished_.size() > maxUnfinishedMessage) {
    events_.push(HubEventKind::Log, "ERROR", "Unfinished message longer than 256 KiB dropped");
    unfinished_.clear();
    unfinished_.shrink_to_fit();
    discarding_ = true;
  }
}

bool AdcClient::takeEvent(HubEvent& event) { return events_.pop(event); }

bool AdcClient::isConnected() const { return connection_->isOpen(); }

platform::ConnectFailure AdcClient::connectFailure() const {
  return connection_->connectFailure();
}

// The hub's word completes the login: no deadline of its own to wait for.
void AdcClient::addWaits(WaitSet& set) const {
  connection_->addWaits(set);
  set.wakeWithin(msUntilChatDue());
  set.wakeWithin(msUntilPrivateDue());
}

void AdcClient::sendRaw(std::string_view text) {
  if (!connection_->isOpen()) return;
  if (tracing_) events_.push(HubEventKind::Log, "SEND", traceOfSent(text));
  connection_->sendText(text);
}

void AdcClient::setTracing(bool on) { tracing_ = on; }

bool AdcClient::sendChat(std::string_view text) {
  if (!connection_->isOpen()) return false;
  sendDueChat();
  if (!chat_.add({}, text)) return false;
  sendDueChat();
  return true;
}

bool AdcClient::mayLeave(const PacedOutbox& outbox, std::uint32_t now) const {
  return together_.mayLeave(now) && outbox.msUntilDue(now) == 0;
}

// The clock is read once for all texts that leave together. Only the text
// from outside is escaped: the session ID is protocol.
void AdcClient::sendDueChat() {
  if (chat_.empty() || !hasJoined()) return;
  const std::uint32_t now = clock_();
  while (connection_->isOpen() && mayLeave(chat_, now) && chat_.takeDue(now, leaving_)) {
    together_.recordLeft(now);
    frame_.assign("BMSG ");
    appendAdcSid(frame_, commands_.ownSid());
    frame_.push_back(' ');
    appendEscapedAdc(frame_, leaving_.text);
    frame_.push_back('\n');
    sendRaw(frame_);
  }
}

std::uint32_t AdcClient::msUntilDue(const PacedOutbox& outbox) const {
  const std::uint32_t now = clock_();
  return later(outbox.msUntilDue(now), together_.msUntilNext(now));
}

std::uint32_t AdcClient::msUntilChatDue() const {
  // Before the login is complete the moment is the hub's to say.
  if (chat_.empty() || !connection_->isOpen() || !hasJoined()) return noChatDue;
  return msUntilDue(chat_);
}

std::deque<std::string> AdcClient::takeUnsentChat() {
  std::deque<std::string> unsent;
  for (OutboxText& waiting : chat_.takeAll()) unsent.push_back(std::move(waiting.text));
  return unsent;
}

bool AdcClient::sendPrivate(std::string_view recipient, std::string_view text) {
  if (!connection_->isOpen()) return false;
  sendDuePrivate();
  if (!private_.add(recipient, text)) return false;
  sendDuePrivate();
  return true;
}

// The session ID is looked up as the message leaves: a user who left and
// came back has another one by then.
void AdcClient::sendDuePrivate() {
  if (private_.empty() || commands_.ownSid() == 0) return;
  const std::uint32_t now = clock_();
  while (connection_->isOpen() && mayLeave(private_, now) && private_.takeDue(now, leaving_)) {
    const unsigned to = commands_.users().sidOf(leaving_.recipient);
    if (to == 0) continue;  // gone: no one to send it to
    together_.recordLeft(now);
    frame_.assign("EMSG ");
    appendAdcSid(frame_, commands_.ownSid());
    frame_.push_back(' ');
    appendAdcSid(frame_, to);
    frame_.push_back(' ');
    appendEscapedAdc(frame_, leaving_.text);
    frame_.append(" PM");
    appendAdcSid(frame_, commands_.ownSid());
    frame_.push_back('\n');
    sendRaw(frame_);
  }
}

std::uint32_t AdcClient::msUntilPrivateDue() const {
  if (private_.empty() || !connection_->isOpen()) return noPrivateDue;
  if (commands_.ownSid() == 0) return noPrivateDue;
  return msUntilDue(private_);
}

void AdcClient::sendPassword(std::string_view password) {
  const std::string answer = commands_.passwordAnswer(password);
  if (!answer.empty()) sendRaw(answer);
  commands_.setPasswordSent();
}

}  // namespace corvane
