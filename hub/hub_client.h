#pragma once
// One login on one NMDC hub (a `HubSession`): reads what the hub sends, cuts it into messages,
// answers protocol commands itself and queues everything else as events for
// its owner; sends main chat (once the hub has taken the login, at the pace
// real hubs allow one user), private messages and raw protocol text. Every
// text it is given and every text it hands out is UTF-8; on a hub that
// speaks a code page it converts them where they meet the wire. Its trace
// (`setTracing`) never shows the password of a "$MyPass " message: it shows
// the text up to the password, then "********|", and nothing after it. It
// never prints. Once its connection has closed it stays disconnected: the
// owner destroys it and makes a new one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "hub/hub_commands.h"
#include "hub/hub_event.h"
#include "hub/hub_limits.h"
#include "hub/hub_link.h"
#include "hub/roster.h"
#include "hub/user_table.h"
#include "net/tcp_connection.h"
#include "net/wait_set.h"
#include "platform/tick.h"
#include "util/text_encoding.h"

namespace corvane {

class HubClient final : public HubLink {
 public:
  // Longest unfinished message kept between receives; a longer one is
  // dropped whole, up to its '|', with a Log "ERROR" event.
  static constexpr std::size_t maxUnfinishedMessage = 16u * 1024u * 1024u;

  // Most bytes one `pump` takes from the hub, in its one read (see
  // `HubLink::maxReadPerPump`).
  static constexpr std::size_t maxReadPerPump = HubLink::maxReadPerPump;

  // Starts connecting to the hub (see `TcpConnection`: never blocks, the
  // connect is bounded by `TcpConnection::connectTimeoutMs`); a failure
  // shows only through `isConnected`. Queues Log "CONN" / address. `clock`
  // times the connect and the pace of the main chat and of private messages.
  // `encoding` is what the hub speaks: what goes to it (the nick, chat and
  // private texts, recipients, the password) is converted from UTF-8
  // (`TextEncoding::fromUtf8`) before it is escaped, and what comes from it
  // (chat, private messages, nicks, the hub's name and notices) converted
  // to UTF-8 (`TextEncoding::toUtf8`) after it is unescaped. With UTF-8
  // bytes pass as they are, valid UTF-8 or not. The lock and key, the
  // protocol's words and `sendRaw` texts are never converted.
  HubClient(const std::string& address, int port, const std::string& nick,
            Clock clock = platform::tickCount, TextEncoding encoding = TextEncoding());

  // Uses `connection` as it is (tests and fuzzing); `address` only names it
  // in the Log "CONN" event.
  HubClient(std::unique_ptr<TcpConnection> connection, const std::string& address,
            const std::string& nick, Clock clock = platform::tickCount,
            TextEncoding encoding = TextEncoding());

  // Reads from the connection once, at most
  // `maxReadPerPump` bytes, and handles every message completed by what
  // arrived; a message cut by the end of a read is kept and completed by a
  // later one. Bytes the hub has ready beyond the bound wait for the next
  // pump (the connection's wait then ends at once). Messages may hold any
  // byte, zero bytes included. Main chat is queued with its text unescaped
  // (`unescapeChat`); messages that begin with '$' are answered or turned
  // into events as `HubCommands::handle` says: the login, hub notices, the
  // password request and its rejection, private messages, the user list
  // and the operator list; any other text is a HubText notice. Never
  // blocks. Sends nothing but the protocol's own answers to what it read:
  // paced texts and output the socket did not take wait for `sendDue`, so
  // a hub that has closed is seen before more is written to it.
  void pump() override;

  // Sends what the socket did not take before, then every waiting
  // main-chat text and private message whose time has come, by one reading
  // of the clock. Never reads, never blocks. The program's loop calls it
  // once per iteration, right before its wait, so what its events made the
  // client send leaves in the same iteration.
  void sendDue() override;

  // Adds to `set` what would move the client on: its connection's socket
  // and connect deadline, the moment the login counts as complete without
  // the hub's word (see `hasJoined`), and the moment the next paced
  // main-chat text or private message is due.
  void addWaits(WaitSet& set) const override;

  // Sends `text` to the main chat under the own nick, in the hub's encoding
  // and escaped as chat text (`appendEscapedChat`), so it arrives as one
  // message whatever it holds. No
  // main chat leaves before the login is complete (`hasJoined`): the hub
  // would drop it without a word. Texts given before then wait in the
  // client and leave at the first `sendDue` after it. Texts leave in the
  // order given, at most `ChatPacer::textsPerWindow` in any
  // `ChatPacer::windowMs`: one that may leave now is sent at once, one that
  // may not waits in the client and goes out at a later `sendDue`
  // (`msUntilChatDue` says when). At most `maxWaitingAnnouncements`
  // wait: true when the text was sent or waits; false when it was dropped,
  // because that many wait already (counted after those due have left) or
  // the connection is closed. Never blocks, never prints. Waiting texts
  // stay until taken (`takeUnsentChat`).
  bool sendChat(std::string_view text) override;

  // Milliseconds until the oldest waiting main-chat text may leave, by the
  // client's clock: 0 when it may leave now, `noChatDue` when none waits or
  // the connection is closed (waiting texts then never leave), and also
  // before the hub has greeted the own nick: the moment is not known then,
  // and the texts wait for what the hub sends.
  std::uint32_t msUntilChatDue() const override;

  // Sends `text`, in the hub's encoding and escaped as chat text, as a
  // private message to `recipient` (the nick as events name it, sent in the
  // hub's encoding and not escaped), paced by the hub's rules for private
  // messages (`PrivatePacer`): one that may leave now is sent at once, one
  // that may not waits in the client and goes out at a later `sendDue`
  // (`msUntilPrivateDue` says when). They leave in the order given:
  // a waiting one holds those behind it, even one the rules would let go.
  // At most `maxWaitingAnswers` wait: true when the message was sent or
  // waits; false when it was dropped, because that many wait already
  // (counted after those due have left) or the connection is closed. Never
  // blocks. The text is sent whole: the caller keeps it within
  // `maxPrivateTextBytes` as sent (`fitToWire` with the hub's encoding), or
  // the hub drops it.
  // Waiting messages go with the client (the asker may be gone by the next
  // login).
  bool sendPrivate(std::string_view recipient, std::string_view text) override;

  // Milliseconds until the oldest waiting private message may leave, by the
  // client's clock: 0 when it may leave now, `noPrivateDue` when none waits
  // or the connection is closed (waiting messages then never leave).
  std::uint32_t msUntilPrivateDue() const override;

  // True once the login on this connection is complete, so that main chat
  // reaches the hub: after the hub greeted the own nick (the client then
  // sent its user information), the hub has sent that information back,
  // or `loginSettleMs` have passed since the client sent it, by the
  // client's clock, whichever comes first. Stays true from then on, also
  // after the close. Others' main chat is queued as events before then
  // all the same.
  bool hasJoined() const override;

  // Sends the password answer "$MyPass <password>|", the password in the
  // hub's encoding (traced without the password, see `setTracing`), and
  // records that the password was sent
  // during this login: a later "$BadPass" or nick denial is then reported
  // as a rejected password. The text is dropped while disconnected; the
  // record is made all the same.
  void sendPassword(std::string_view password) override;

  // The hub's users and operators (`Roster`), as the hub's user
  // information, nick lists, greetings, quits and operator lists left
  // them. At most `maxStoredUsers` of each: past it a new user is not
  // stored, and the first one on this connection gives a HubText notice.
  const Roster& roster() const { return commands_.roster(); }

  // True when `nick` was named in an operator list ("$OpList") on this
  // connection and has not left since ("$Quit"), compared ignoring ASCII
  // letter case (`Roster::addOperators`, `Roster::isOperator`): each list
  // adds its nicks, so an operator the hub demotes without a quit stays
  // one until the nick leaves. False before the first list.
  bool isOperator(std::string_view nick) const override { return roster().isOperator(nick); }

 private:
  void handleMessage(std::string_view message);
  bool loginSettled(std::uint32_t at) const;
  void noteLoginComplete();
  void sendDueChat();
  void sendDuePrivate();
  void sendPrivateNow(std::string_view recipient, std::string_view text);

  std::string wireNick_;  // the own nick in the hub's encoding
  TextEncoding encoding_;
  std::uint32_t ownInfoSentAt_ = 0;  // when the greeting made the client send it
  bool loginComplete_ = false;       // kept once seen, whatever the tick does later
  HubCommands commands_;             // sends through `sendRaw`, queues on `events`
  OutboxText leaving_;               // the text leaving now
  std::string frame_;                // the text being sent, built in place
  std::string converted_;            // room for a text converted to or from the hub's encoding
};

}  // namespace corvane
