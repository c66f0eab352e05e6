#pragma once
// One login on one NMDC hub: reads what the hub sends, cuts it into messages,
// answers protocol commands itself and queues everything else as events for
// its owner; sends main chat, private messages and raw protocol text. It
// never prints. Once its connection has closed it stays disconnected: the
// owner destroys it and makes a new one.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "hub/hub_event.h"
#include "hub/hub_user.h"
#include "net/tcp_connection.h"

namespace corvane {

class HubClient {
 public:
  // Longest unfinished message kept between receives; a longer one is
  // dropped whole, up to its '|', with a Log "ERROR" event.
  static constexpr std::size_t maxUnfinishedMessage = 16u * 1024u * 1024u;

  // Connects to the hub at once, blocking until connected or failed; a
  // failure shows only through `isConnected`. Queues Log "CONN" / address.
  HubClient(const std::string& address, int port, const std::string& nick);

  // Uses `connection` as it is (tests and fuzzing); `address` only names it
  // in the Log "CONN" event.
  HubClient(std::unique_ptr<TcpConnection> connection, const std::string& address,
            const std::string& nick);

  HubClient(const HubClient&) = delete;
  HubClient& operator=(const HubClient&) = delete;

  // Sends what is still queued for the hub, reads once, and handles every
  // message completed by what arrived; a message cut by the end of a read is
  // kept and completed by a later one. Main chat is queued with its text
  // unescaped (`unescapeChat`). Never blocks.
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
  // (`escapeChat`), so it arrives as one message whatever it holds.
  // Dropped while disconnected.
  void sendChat(std::string_view text);

  // Sends `text`, escaped as chat text, as a private message to `recipient`
  // (the nick is sent as it stands). Dropped while disconnected.
  void sendPrivate(std::string_view recipient, std::string_view text);

  // Records that the password has been answered during this login; a later
  // nick denial is then reported as a wrong password.
  void setPasswordSent();

  // Appends an event to the queue.
  void postEvent(HubEventKind kind, std::string_view name, std::string_view text);

  // Handles one hub message that begins with '$' (without its '|'): answers
  // the lock and the greeting of the own nick, keeps the user list, and
  // queues notices, private messages (text unescaped) and the password
  // request. Keeps no login state: every command is answered each time it
  // comes. A command it does not know gives a HubText notice quoting it.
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
  void handleChunk(std::string&& chunk);
  void handleMessage(std::string_view message);

  std::string nick_;
  std::int64_t shareSize_ = 0;
  std::unique_ptr<TcpConnection> connection_;
  bool passwordSent_ = false;
  UserList users_;
  std::deque<HubEvent> events_;
  std::string unfinished_;   // text after the last '|' received so far
  bool discarding_ = false;  // skipping the rest of an over-long message
};

}  // namespace corvane
