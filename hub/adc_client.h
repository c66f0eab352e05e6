#pragma once
// One login on one ADC hub (a `HubSession`): opens with the features it
// needs, reads what the hub sends, cuts it into messages at each newline,
// has `AdcCommands` answer the protocol and turn the rest into events for
// its owner, and sends main chat ("BMSG") once the hub has taken the
// login, and private messages ("EMSG"), at the pace the hub allows one
// user. Its trace (`setTracing`) shows "HPAS ********" for the password's
// answer. It never prints. Once its connection has closed it stays
// disconnected: the owner destroys it and makes a new one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "hub/adc_commands.h"
#include "hub/chat_pacer.h"
#include "hub/hub_limits.h"
#include "hub/hub_link.h"
#include "hub/paced_outbox.h"
#include "net/tcp_connection.h"
#include "platform/tick.h"

namespace corvane {

class AdcClient final : public HubLink {
 public:
  // Longest unfinished message kept between receives; a longer one is
  // dropped whole, up to its newline, with a Log "ERROR" event.
  static constexpr std::size_t maxUnfinishedMessage = maxAdcMessageBytes;

  // Most bytes one `pump` takes from the hub, in its one read, as for
  // NMDC (`HubClient::maxReadPerPump`).
  static constexpr std::size_t maxReadPerPump = HubLink::maxReadPerPump;

  // Logs in as `identity` over `connection` (a connection being made or
  // made; `address` only names it in the Log "CONN" event): the features
  // are sent at once and leave when the connect is done. `clock` times the
  // pace of the main chat and of private messages.
  AdcClient(std::unique_ptr<TcpConnection> connection, const std::string& address,
            AdcIdentity identity, Clock clock = platform::tickCount);

  // As `HubSession::pump`: at most `maxReadPerPump` bytes in one read. A
  // message that ends the session (a fatal status, the own quit) closes
  // the connection once the events of its read are queued.
  void pump() override;
  void sendDue() override;
  void addWaits(WaitSet& set) const override;

  // As `HubSession::sendChat`; a text leaves as "BMSG <own sid> <text>",
  // escaped (`escapeAdc`). Main chat and private messages leave each at
  // the pace of their kind (as on NMDC hubs) and together at most
  // `adcMessagesPerWindow` in any `adcMessagesWindowMs`, as the hub counts
  // them together.
  bool sendChat(std::string_view text) override;
  std::uint32_t msUntilChatDue() const override;

  // As `HubSession::sendPrivate`; a message leaves as "EMSG <own sid>
  // <their sid> <text> PM<own sid>", to the session ID the nick has when it
  // leaves. One to a nick no longer on the hub is dropped when its turn
  // comes.
  bool sendPrivate(std::string_view recipient, std::string_view text) override;
  std::uint32_t msUntilPrivateDue() const override;

  // True once the hub has sent the own user information back.
  bool hasJoined() const override { return commands_.hasOwnInfoBack(); }

  // Sends the answer to the hub's last password request
  // (`AdcCommands::passwordAnswer`); nothing before a request.
  void sendPassword(std::string_view password) override;

  // True when the user `nick` (byte for byte) is on the hub with an
  // operator's client type: what the hub said of it last counts.
  bool isOperator(std::string_view nick) const override {
    return commands_.users().isOperator(nick);
  }

  // The hub's users as its messages left them.
  const AdcUsers& users() const { return commands_.users(); }

 private:
  bool mayLeave(const PacedOutbox& outbox, std::uint32_t now) const;
  std::uint32_t msUntilDue(const PacedOutbox& outbox) const;
  void sendDueChat();
  void sendDuePrivate();

  AdcCommands commands_;  // sends through `sendRaw`, queues on `events`
  // Every message of either kind that left, as the hub counts them.
  TextPacer<adcMessagesPerWindow, adcMessagesWindowMs> together_;
  OutboxText leaving_;
  std::string frame_;
};

}  // namespace corvane
