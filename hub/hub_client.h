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
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "hub/chat_pacer.h"
#include "hub/hub_event.h"
#include "hub/hub_user.h"
#include "net/tcp_connection.h"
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

  // Connects to the hub at once, blocking until connected or failed; a
  // failure shows only through `isConnected`. Queues Log "CONN" / address.
  // `clock` times the main chat's pace.
  HubClient(const std::string& address, int port, const std::string& nick,
            Clock clock = platform::tickCount);

  // Uses `connection` as it is (tests and fuzzing); `address` only names it
  // in the Log "CONN" event.
  HubClient(std::unique_ptr<TcpConnection> connection, const std::string& address,
            const std::string& nick, Clock clock = platform::tickCount);

  HubClient(const HubClient&) = delete;
  HubClient& operator=(const HubClient&) = delete;

  // Sends what is still queued for the hub and every waiting main-chat text
  // whose time has come, reads once, and handles every message completed by
  // what arrived; a message cut by the end of a read is kept and completed
  // by a later one. Main chat is queued with its text unescaped
  // (`unescapeChat`). Never blocks.
  void pump();

  // The oldest queued event, removed from the queue; pumps first when the
  // queue is empty. A None event when there is nothing. Events queued before
  // the connection closed are still handed out.
  HubEvent nextEvent();

  // True while the connection is open.
  bool isConnected() const;

  // Blocks until the hub sent something (or closed), queued output can move,
  // or `timeoutMs` passed. Returns at once when disconnected.
  void waitForTraffic(std::uint32_t timeoutMs);

  // Sends a protocol text unchanged, then reads once into the connection's
  // buffer. Traced as Log "SEND" with the text as sent, except that the
  // password of a "$MyPass " message never appears: the trace shows the
  // text up to the password, then "********|", and nothing after it.
  // Dropped while disconnected.
  void sendRaw(std::string_view text);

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
  // (the nick is sent as it stands), at once: private messages are not
  // paced. Dropped while disconnected.
  void sendPrivate(std::string_view recipient, std::string_view text);

  // True once the hub has greeted the own nick on this connection (the
  // client then sent its user information); stays true after the close.
  bool hasJoined() const { return joined_; }

  // Records that the password has been answered during this login; a later
  // "$BadPass" or nick denial is then reported as a rejected password.
  void setPasswordSent();

  // Appends an event to the queue.
  void postEvent(HubEventKind kind, std::string_view name, std::string_view text);

  // Handles one hub message that begins with '$' (without its '|'): answers
  // the lock and the greeting of the own nick, keeps the user list, and
  // queues notices, private messages (text unescaped) and the password
  // request. Every command is answered each time it comes; the only login
  // state kept is whether the own nick was greeted (`hasJoined`). A command
  // it does not know gives a HubText notice quoting it; "$BadPass" is one
  // of those, and after `setPasswordSent` its notice is followed by a
  // PasswordRejected event, as is a nick denial's.
  void handleCommand(std::string_view message);

  // The hub's users by nick (byte-wise, case-sensitive), as the hub's user
  // information, nick lists, greetings and quits left it. No bound of its
  // own: it holds as many users as the hub names.
  using UserList = std::map<std::string, HubUser, std::less<>>;
  const UserList& users() const { return users_; }

  // Stores `user` under its nick, replacing any record there; queues
  // UserUpdated when the nick was known, UserAdded otherwise.
  void storeUser(HubUser user);

  // Stores {nick, no description, share 0} as `storeUser` does.
  void addUserByNick(std::string_view nick);

  // Stores every nick of a nick list ("a$$b$$": each nick ended by "$$";
  // text after the last "$$" is ignored) as `addUserByNick` does, in order.
  void addNickList(std::string_view list);

  // Forgets the user `nick`, if known, and queues UserQuit `nick` either way.
  void removeUser(std::string_view nick);

  const std::string& nick() const { return nick_; }

 private:
  void handleChunk(std::string_view chunk);
  void handleMessage(std::string_view message);
  void sendDueChat();

  std::string nick_;
  std::int64_t shareSize_ = 0;
  std::unique_ptr<TcpConnection> connection_;
  Clock clock_;
  bool passwordSent_ = false;
  bool joined_ = false;
  ChatPacer pacer_;
  std::deque<std::string> unsentChat_;  // given to sendChat, not yet left; oldest first
  UserList users_;
  std::deque<HubEvent> events_;
  std::string unfinished_;   // text after the last '|' received so far
  bool discarding_ = false;  // skipping the rest of an over-long message
};

}  // namespace corvane
