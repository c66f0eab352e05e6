#include "hub/adc_client.h"

#include <utility>

#include "hub/adc_message.h"
#include "hub/adc_text.h"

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
    : HubLink(std::move(connection), address, identity.nick, std::move(clock),
              Framing{'\n', maxUnfinishedMessage, "Unfinished message longer than 256 KiB dropped"},
              traceOfSent),
      commands_(std::move(identity), events(), [this](std::string_view text) { sendRaw(text); }) {
  // The client speaks first on ADC; what the socket cannot take while the
  // connect runs waits in the connection.
  sendRaw(AdcCommands::supportsMessage);
}

// Reading comes before sending, as on NMDC: a hub that has closed is seen
// before paced texts are written into the connection.
void AdcClient::pump() {
  const bool read = receive([this](std::string_view message) {
    if (!commands_.hasEnded()) commands_.handle(message);
  });
  // The hub has said its last word; what it sends after is not read.
  if (read && commands_.hasEnded()) connection().close();
}

void AdcClient::sendDue() {
  connection().flush();
  sendDueChat();
  sendDuePrivate();
}

// The hub's word completes the login: no deadline of its own to wait for.
void AdcClient::addWaits(WaitSet& set) const {
  connection().addWaits(set);
  set.wakeWithin(msUntilChatDue());
  set.wakeWithin(msUntilPrivateDue());
}

bool AdcClient::sendChat(std::string_view text) {
  return offer(chatOutbox(), {}, text, [this] { sendDueChat(); });
}

bool AdcClient::mayLeave(const PacedOutbox& outbox, std::uint32_t now) const {
  return together_.mayLeave(now) && outbox.msUntilDue(now) == 0;
}

// The clock is read once for all texts that leave together. Only the text
// from outside is escaped: the session ID is protocol.
void AdcClient::sendDueChat() {
  PacedOutbox& chat = chatOutbox();
  if (chat.empty() || !hasJoined()) return;
  const std::uint32_t at = now();
  while (connection().isOpen() && mayLeave(chat, at) && chat.takeDue(at, leaving_)) {
    together_.recordLeft(at);
    frame_.assign("BMSG ");
    appendAdcSid(frame_, commands_.ownSid());
    frame_.push_back(' ');
    appendEscapedAdc(frame_, leaving_.text);
    frame_.push_back('\n');
    sendRaw(frame_);
  }
}

std::uint32_t AdcClient::msUntilDue(const PacedOutbox& outbox) const {
  const std::uint32_t at = now();
  return later(outbox.msUntilDue(at), together_.msUntilNext(at));
}

std::uint32_t AdcClient::msUntilChatDue() const {
  // Before the login is complete the moment is the hub's to say.
  if (chatOutbox().empty() || !connection().isOpen() || !hasJoined()) return noChatDue;
  return msUntilDue(chatOutbox());
}

bool AdcClient::sendPrivate(std::string_view recipient, std::string_view text) {
  return offer(privateOutbox(), recipient, text, [this] { sendDuePrivate(); });
}

// The session ID is looked up as the message leaves: a user who left and
// came back has another one by then.
void AdcClient::sendDuePrivate() {
  PacedOutbox& waiting = privateOutbox();
  if (waiting.empty() || commands_.ownSid() == 0) return;
  const std::uint32_t at = now();
  while (connection().isOpen() && mayLeave(waiting, at) && waiting.takeDue(at, leaving_)) {
    const unsigned to = commands_.users().sidOf(leaving_.recipient);
    if (to == 0) continue;  // gone: no one to send it to
    together_.recordLeft(at);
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
  if (privateOutbox().empty() || !connection().isOpen()) return noPrivateDue;
  if (commands_.ownSid() == 0) return noPrivateDue;
  return msUntilDue(privateOutbox());
}

void AdcClient::sendPassword(std::string_view password) {
  const std::string answer = commands_.passwordAnswer(password);
  if (!answer.empty()) sendRaw(answer);
  commands_.setPasswordSent();
}

}  // namespace corvane
