#pragma once
// What the hub's protocol commands (the messages that begin with '$') do to
// one login: the lock and the own greeting are answered, the user list and
// the operator list kept in a roster, and hub notices, the password request
// and its rejection and private messages queued as events. Texts go to the
// hub in its encoding and come out of it as UTF-8. Sends through the
// function it is given and never reads, prints or waits.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "hub/chat_escape.h"
#include "hub/hub_event_queue.h"
#include "hub/roster.h"
#include "util/text_encoding.h"

namespace corvane {

class HubCommands {
 public:
  // Sends a protocol text as it stands.
  using Send = std::function<void(std::string_view text)>;

  // Longest lock answered: hubs send a few dozen bytes. A longer one gets
  // a HubText notice and no answer (the hub then ends the login).
  static constexpr std::size_t maxLockLength = 4096;

  // Handles the commands of a login under `nick` (UTF-8) on a hub that
  // speaks `encoding`, queuing events on `events` (which must outlive
  // this) and answering through `send`. The nick goes to the hub
  // converted (`TextEncoding::fromUtf8`); every text the hub sends is
  // converted to UTF-8 (`TextEncoding::toUtf8`) before it is queued or
  // stored: nicks, the hub's name, notices, private messages (after
  // unescaping), the user and operator lists. The lock and the key are
  // bytes, never converted.
  HubCommands(std::string nick, HubEventQueue& events, Send send,
              TextEncoding encoding = TextEncoding());

  // Handles one message that begins with '$' (without its '|'): answers
  // the lock and the greeting of the own nick, keeps the user list and the
  // operator list, and queues notices, private messages (text unescaped;
  // the hub's notices inside a conversation as PrivateNotice) and the
  // password request. Every command is answered each time it comes; the
  // only login state kept is whether the own nick was greeted
  // (`isGreeted`), whether the hub has sent the own user information back
  // since (`hasOwnInfoBack`) and whether the password was sent. The peer-to-peer
  // commands ("$ConnectToMe", "$RevConnectToMe", "$Search", "$SR") are
  // ignored without an event; any other command it does not know gives a
  // HubText notice quoting it. "$BadPass" is one of those, and after the
  // password was sent its notice is followed by a PasswordRejected event,
  // as is a nick denial's. Text of any bytes, zero bytes included.
  void handle(std::string_view message);

  // Records that the password has been answered during this login: a later
  // "$BadPass" or nick denial is then reported as a rejected password.
  void setPasswordSent() { passwordSent_ = true; }

  // True once the hub has greeted the own nick (the user information was
  // then sent).
  bool isGreeted() const { return greeted_; }

  // True once, after the greeting, the hub has sent the own user
  // information back ("$MyINFO $ALL <own nick> ...", the nick compared
  // byte for byte as it went to the hub): the hub has then finished the
  // login and takes main chat.
  bool hasOwnInfoBack() const { return ownInfoBack_; }

  // The hub's users and operators as the commands so far left them. Each
  // user stored gives UserAdded (a new nick) or UserUpdated, each "$Quit"
  // UserQuit whether the nick was known or not; the first user not stored
  // for the roster's bound gives a HubText notice, once.
  const Roster& roster() const { return roster_; }

 private:
  // Stores `user` in the roster and queues what that did (see `roster`).
  void storeUser(const HubUser& user);

  // `wire`, a text from the hub, as UTF-8 (`fromHubEncoding`).
  std::string_view inUtf8(std::string_view wire, std::string& storage) const {
    return fromHubEncoding(wire, encoding_, storage);
  }

  std::string nick_;          // as the program names it: UTF-8
  std::string wireNick_;      // as the hub knows it
  std::string ownInfoStart_;  // "$ALL <nick> ": how the own information begins, as sent
  TextEncoding encoding_;
  std::string converted_;      // room for a text converted to UTF-8
  std::string convertedMore_;  // and for a second one of the same command
  std::int64_t shareSize_ = 0;
  HubEventQueue& events_;
  Send send_;
  Roster roster_;
  bool passwordSent_ = false;
  bool greeted_ = false;
  bool ownInfoBack_ = false;
};

}  // namespace corvane
