#pragma once
// What the messages of an ADC hub do to one login: the hub's features and
// the session ID it gives are taken, the own user information is sent, the
// users kept by session ID, and hub lines, chat, private messages, the
// password request and the hub's refusals queued as events. Sends through
// the function it is given and never reads, prints or waits.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "hub/adc_message.h"
#include "hub/adc_users.h"
#include "hub/hub_event_queue.h"

namespace corvane {

// Who the client says it is: the nick, the program and version it names
// ("VE"), and its private ID ("PD"), whose Tiger hash is its public client
// ID ("ID"). Real clients draw the private ID at random; the hub takes the
// client ID as proof that a reconnecting user is the same one.
struct AdcIdentity {
  std::string nick;
  std::string version;  // as "corvane 1.4.0"
  std::string pid;      // raw bytes, 24 of them from a secure source
};

class AdcCommands {
 public:
  // Sends a protocol text as it stands.
  using Send = std::function<void(std::string_view text)>;

  // The client's first words: the features it needs of the hub, the base
  // protocol and the Tiger hash.
  static constexpr std::string_view supportsMessage = "HSUP ADBASE ADTIGR\n";

  // Handles the messages of a login as `identity`, queuing events on
  // `events` (which must outlive this) and answering through `send`.
  AdcCommands(AdcIdentity identity, HubEventQueue& events, Send send);

  // Handles one message (without its newline): the hub's features
  // ("ISUP", a Log event), its session ID for the client ("ISID", answered
  // by `ownInfo`), its name ("IINF" NI: "Now talking on '<name>'."), the
  // password request ("IGPA": PasswordRequest), the users' information
  // ("BINF": UserAdded, UserUpdated; the own one back completes the login
  // and gives "Joined the hub as '<nick>'."), users leaving ("IQUI":
  // UserQuit; the own one ends the session, its message ("MS") a HubText,
  // a redirect ("RD") a HubText saying it is not followed), main chat
  // ("BMSG": PublicChat under the sender's nick), private messages to the
  // own session ID ("EMSG", "DMSG": PrivateChat, or PrivateNotice from a
  // hub's bot, `adcTypeHub`; the hub's echo of the own ones is dropped),
  // the hub's own lines ("IMSG": HubText, or PrivateNotice under the
  // hub's name when flagged private) and statuses ("ISTA": its text a
  // HubText; of severity 2 a FatalError with its code and text that ends
  // the session, followed by PasswordRejected when its code is x23 and the
  // password was sent). Texts are unescaped. Peer-to-peer commands are
  // dropped without an event; a message that does not read gives a Log
  // "ERROR"; any other command a HubText quoting it. An empty message is
  // the hub's keep-alive: nothing. Text of any bytes.
  void handle(std::string_view line);

  // The own user information for the session ID the hub gave:
  // "BINF <sid> ID<cid> PD<pid> NI<nick> VE<version> SL0 SS0 SF0 HN1 HR0
  // HO0\n" (nick and version escaped): a passive client that shares
  // nothing. Empty before "ISID".
  std::string ownInfo() const;

  // The answer to the hub's last password request for `password`:
  // "HPAS <base32 of the Tiger hash of the password's bytes and the
  // request's decoded data>\n". Empty before a request.
  std::string passwordAnswer(std::string_view password) const;

  // Records that the password has been answered during this login.
  void setPasswordSent() { passwordSent_ = true; }

  // True once the hub has sent the own user information back after the
  // client sent it: the login is complete.
  bool hasOwnInfoBack() const { return ownInfoBack_; }

  // True once the hub has ended the session (a fatal status, the own
  // "IQUI"): the owner closes the connection.
  bool hasEnded() const { return ended_; }

  // The session ID the hub gave the client, or 0 before "ISID".
  unsigned ownSid() const { return ownSid_; }

  // The hub's users, as the messages so far left them (the own one among
  // them); the first user not stored for the bound gives a HubText
  // notice, once.
  const AdcUsers& users() const { return users_; }

 private:
  void handleInfo(const AdcMessage& message);
  void handleQuit(const AdcMessage& message);
  void handleStatus(const AdcMessage& message);
  void handleDirect(const AdcMessage& message);
  // The text of parameter `index`, unescaped, into `text_`; empty when absent.
  const std::string& textOf(const AdcMessage& message, std::size_t index);

  AdcIdentity identity_;
  std::string pidText_;  // base32
  std::string cidText_;  // base32
  HubEventQueue& events_;
  Send send_;
  AdcUsers users_;
  AdcMessage message_;   // the message being handled, its room kept
  std::string text_;     // an unescaped text, its room kept
  std::string hubName_;  // as "IINF" named it
  std::string salt_;     // the last password request's data, decoded
  unsigned ownSid_ = 0;
  bool passwordSent_ = false;
  bool ownInfoBack_ = false;
  bool ended_ = false;
};

}  // namespace corvane
