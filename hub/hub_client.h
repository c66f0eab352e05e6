#pragma once
// One login on one NMDC hub: reads what the hub sends, cuts it into messages,
// answers protocol commands itself and queues everything else as events for
// its owner; sends main chat (at the pace real hubs allow one user), private
// messages and raw protocol text. It never prints. Once its connection has
// closed it stays disconnected: the owner destroys it and makes a new one.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "hub/chat_pacer.h"
#include "hub/hub_event.h"
#include "hub/hub_event_queue.h"
#include "hub/hub_user.h"
#include "hub/private_pacer.h"
#include "hub/user_table.h"
#include "net/tcp_connection.h"
#include "net/wait_set.h"
#include "platform/tick.h"

namespace corvane {

class HubClient {
 public:
  // Longest unfinished message kept between receives; a longer one is
  // dropped whole, up to its '|', with a Log "ERROR" event.
  static constexpr std::size_t maxUnfinishedMessage = 16u * 1024u * 1024u;

  // Longest lock answered: hubs send a few dozen bytes. A longer one gets
  // a HubText notice and no answer (the hub then ends the login).
  static constexpr std::size_t maxLockLength = 4096;
  // What `msUntilChatDue` returns when no main-chat text waits.
  static constexpr std::uint32_t noChatDue = std::numeric_limits<std::uint32_t>::max();
  // What `msUntilPrivateDue` returns when no private message waits.
  static constexpr std::uint32_t noPrivateDue = std::numeric_limits<std::uint32_t>::max();

  // Starts connecting to the hub (see `TcpConnection`: never blocks, the
  // connect is bounded by `TcpConnection::connectTimeoutMs`); a failure
  // shows only through `isConnected`. Queues Log "CONN" / address. `clock`
  // times the connect and the pace of the main chat and of private messages.
  HubClient(const std::string& address, int port, const std::string& nick,
            Clock clock = platform::tickCount);

  // Uses `connection` as it is (tests and fuzzing); `address` only names it
  // in the Log "CONN" event.
  HubClient(std::unique_ptr<TcpConnection> connection, const std::string& address,
            const std::string& nick, Clock clock = platform::tickCount);

  HubClient(const HubClient&) = delete;
  HubClient& operator=(const HubClient&) = delete;

  // Sends what is still queued for the hub and every waiting main-chat text
  // and private message whose time has come, reads once, and handles every
  // message completed by what arrived; a message cut by the end of a read
  // is kept and completed by a later one. Main chat is queued with its text
  // unescaped (`unescapeChat`). Commands are answered or turned into
  // events: the login, hub notices, the password request and its
  // rejection, private messages (the hub's own notices inside a
  // conversation as PrivateNotice, never as PrivateChat), the user list and
  // the operator list; the peer-to-peer commands a bot has no use for
  // ("$ConnectToMe", "$RevConnectToMe", "$Search", "$SR") give no event,
  // any other unknown command a HubText notice quoting it. Never blocks.
  void pump();

  // The oldest queued event, removed from the queue; pumps first when the
  // queue is empty. A None event when there is nothing. Events queued before
  // the connection closed are still handed out.
  HubEvent nextEvent();

  // As `nextEvent`, into `event`: true with the oldest event moved there,
  // false with `event` unchanged when there is nothing. The room of
  // `event`'s former texts goes to later events, so an owner that takes
  // every event into one record costs no allocation per event.
  bool takeEvent(HubEvent& event);

  // True while the connection is open or still connecting.
  bool isConnected() const;

  // Adds to `set` what would move the client on: its connection's socket
  // and connect deadline, and the moment the next paced main-chat text or
  // private message is due.
  void addWaits(WaitSet& set) const;

  // Sends a protocol text unchanged (what the socket does not take now goes
  // out at later pumps, in order). Dropped while disconnected.
  void sendRaw(std::string_view text);

  // While on (off in a new client), the client also queues its diagnostic
  // trace: Log "RECV" with every chunk it received, before the chunk's own
  // events, and Log "SEND" with every text it sent, as sent, except that
  // the password of a "$MyPass " message never appears (the trace shows the
  // text up to the password, then "********|", and nothing after it). The
  // program's loop leaves it off: copying every byte that passes costs
  // more than handling a chat line.
  void setTracing(bool on);

  // Sends `text` to the main chat under the own nick, escaped as chat text
  // (`escapeChat`), so it arrives as one message whatever it holds. Texts
  // leave in the order given, at most `ChatPacer::textsPerWindow` in any
  // `ChatPacer::windowMs`: one that may not leave yet waits in the client
  // and goes out in a later `pump` (`msUntilChatDue` says when). Never
  // blocks. Dropped while disconnected; waiting texts stay until taken
  // (`takeUnsentChat`). The waiting texts have no bound of their own: the
  // owner decides how many it hands over.
  void sendChat(std::string_view text);

  // Milliseconds until the oldest waiting main-chat text may leave, by the
  // client's clock: 0 when it may leave now, `noChatDue` when none waits or
  // the connection is closed (waiting texts then never leave).
  std::uint32_t msUntilChatDue() const;

  // The main-chat texts given to `sendChat` that have not left, oldest
  // first, as they were given (unescaped); none wait afterwards.
  std::deque<std::string> takeUnsentChat();

  // Sends `text`, escaped as chat text, as a private message to `recipient`
  // (the nick is sent as it stands), paced by the hub's rules for private
  // messages (`PrivatePacer`): one that may not leave yet waits in the
  // client and goes out in a later `pump` (`msUntilPrivateDue` says when).
  // They leave in the order given: a waiting one holds those behind it.
  // Never blocks. The text is sent whole: the caller keeps it within
  // `maxPrivateTextBytes` as sent (`fitToWire`), or the hub drops it.
  // Dropped while disconnected. Waiting messages go with the client (the
  // asker may be gone by the next login) and have no bound of their own:
  // the owner decides how many it hands over (`waitingPrivateCount`).
  void sendPrivate(std::string_view recipient, std::string_view text);

  // Milliseconds until the oldest waiting private message may leave, by the
  // client's clock: 0 when it may leave now, `noPrivateDue` when none waits
  // or the connection is closed (waiting messages then never leave).
  std::uint32_t msUntilPrivateDue() const;

  // Private messages given to `sendPrivate` that have not left yet.
  std::size_t waitingPrivateCount() const { return unsentPrivate_.size(); }

  // True once the hub has greeted the own nick on this connection (the
  // client then sent its user information); stays true after the close.
  bool hasJoined() const { return joined_; }

  // Sends the password answer "$MyPass <password>|" (traced without the
  // password, see `setTracing`) and records that the password was sent
  // during this login: a later "$BadPass" or nick denial is then reported
  // as a rejected password. The text is dropped while disconnected; the
  // record is made all the same.
  void sendPassword(std::string_view password);

  // The hub's users by nick (nicks compared whole and byte for byte,
  // case-sensitive), as the hub's user information, nick lists, greetings
  // and quits left them. At most `maxStoredUsers`: past it a new user is
  // not stored, and the first one on this connection gives a HubText
  // notice.
  const UserTable& users() const { return users_; }

  // True when `nick` is in the hub's latest operator list ("$OpList"; a
  // later one replaces it, and a "$Quit" of an operator removes the nick),
  // compared ignoring ASCII letter case, as hubs compare nicks. False before
  // the first list. The list holds at most `maxStoredUsers` nicks.
  bool isOperator(std::string_view nick) const;

  const std::string& nick() const { return nick_; }

 private:
  void handleChunk(std::string_view chunk);
  void handleMessage(std::string_view message);

  // Handles one hub message that begins with '$' (without its '|'): answers
  // the lock and the greeting of the own nick, keeps the user list and the
  // operator list, and queues notices, private messages (text unescaped;
  // the hub's notices inside a conversation as PrivateNotice) and the
  // password request. Every command is answered each time it comes; the
  // only login state kept is whether the own nick was greeted
  // (`hasJoined`). The peer-to-peer commands ("$ConnectToMe",
  // "$RevConnectToMe", "$Search", "$SR") are ignored without an event; any
  // other command it does not know gives a HubText notice quoting it.
  // "$BadPass" is one of those, and after the password was sent its notice
  // is followed by a PasswordRejected event, as is a nick denial's.
  void handleCommand(std::string_view message);

  // Stores `user` under its nick, replacing any record there; queues
  // UserUpdated when the nick was known, UserAdded otherwise. A new nick
  // past `maxStoredUsers` is not stored (see `users`).
  void storeUser(const HubUser& user);
  // Stores {nick, no description, share 0} as `storeUser` does.
  void addUserByNick(std::string_view nick);
  // Stores every nick of a nick list ("a$$b$$": each nick ended by "$$";
  // text after the last "$$" is ignored) as `addUserByNick` does, in order.
  void addNickList(std::string_view list);
  // Forgets the user `nick`, if known, and the operator of that nick, and
  // queues UserQuit `nick` either way.
  void removeUser(std::string_view nick);
  // The nicks of an operator list (ended by "$$" as in a nick list) become
  // the operators, replacing those before.
  void replaceOperators(std::string_view list);

  // Records that the password has been answered during this login.
  void setPasswordSent();
  // Appends an event to the queue.
  void postEvent(HubEventKind kind, std::string_view name, std::string_view text);

  void sendDueChat();
  void sendDuePrivate();
  void sendPrivateNow(std::string_view recipient, std::string_view text);

  struct UnsentPrivate {
    std::string recipient;
    std::string text;  // as given, unescaped
  };

  std::string nick_;
  std::int64_t shareSize_ = 0;
  std::unique_ptr<TcpConnection> connection_;
  Clock clock_;
  bool passwordSent_ = false;
  bool tracing_ = false;
  bool joined_ = false;
  ChatPacer pacer_;
  std::deque<std::string> unsentChat_;  // given to sendChat, not yet left; oldest first
  PrivatePacer privatePacer_;
  std::deque<UnsentPrivate> unsentPrivate_;  // given to sendPrivate, not yet left; oldest first
  UserTable users_;
  std::unordered_set<std::string> operators_;  // nicks in ASCII lower case
  HubEventQueue events_;
  std::string chunk_;        // the bytes of the last receive, being handled
  std::string frame_;        // the text being sent, built in place
  std::string unfinished_;   // text after the last '|' received so far
  bool discarding_ = false;  // skipping the rest of an over-long message
  bool userListFull_ = false;  // a user was not stored for the bound; said once
};

}  // namespace corvane
