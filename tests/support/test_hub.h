#pragma once
// A stand-in NMDC hub on 127.0.0.1 for tests, acting as a widely used real
// hub was seen to act with its stock settings: it checks the key against
// its lock, validates the nick (refusing one in use, asking a registered
// one for its password), greets the client, sends the hub name, its bot's
// greeting, the nick list, the users' information (the client's own sent
// back among them: the sign that the login is complete), the operator list
// and the client's address once the client has sent its own information,
// echoes the client's main chat, and drops the client without a word on
// anything it cannot read (such as the rest of a chat text cut by a raw
// '|'). It keeps that hub's rules for one user: main-chat and private
// lines beyond 5 of a kind in 10 seconds, a 5th identical private text in a
// row within 60 seconds, and texts longer than the hub takes are dropped
// whole, each with a notice (in the main chat for main chat, inside the
// conversation for a private message) and a flood warning; at the 6th
// warning in one connection the address is banned for 240 minutes. It bans
// the address after 3 wrong passwords. It records everything the client
// sent.
//
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tick.h"
#include "tests/support/loopback_peer.h"

namespace corvane::test {

// A user on the hub other than the client.
struct TestHubUser {
  std::string nick;
  std::string description;  // client tag included
  std::string connection;   // the connection field, status byte included
  std::string share;        // the share field as sent; empty for the hub's bot
};

// A private message the client sent, as it came (text still escaped).
struct TestHubPrivate {
  std::string recipient;
  std::string text;
};

class TestHub {
 public:
  TestHub();

  // The port to connect to; 0 when listening failed.
  std::uint16_t port() const { return peer_.port(); }

  // How the hub behaves; change before the client logs in.
  std::string hubName = "Test Hub of the Bridge";
  std::string botNick = "HubSecurity";
  std::string greeting = "Welcome to the test hub. Be nice.";
  std::string supports = "UserCommand NoGetINFO NoHello UserIP2 TTHSearch";
  // The challenge before " Pk=": "EXTENDEDPROTOCOL" and fixed random bytes.
  std::string lock;
  // Registered nicks and their passwords: these are asked for a password.
  std::map<std::string, std::string> registered;
  // Online besides the client, in list order; the bot comes first.
  std::vector<TestHubUser> users;
  // Whether the login's batch sends the client's own information back, as
  // real hubs do once they have taken the login. When cleared, the hub
  // sends it only when told (`echoOwnInfo`), or never: a hub late to
  // finish a login, or one that does not send it back at all.
  bool echoesOwnInfo = true;
  // Times the flood rules and bans; a test sets its fake clock here.
  Clock clock = platform::tickCount;
  // A line the rules refuse is neither relayed nor recorded; the bot says
  // why and the connection draws a warning. Lines refused do not count
  // towards the rules. A main-chat line, or a private message, that would
  // make more than `floodLines` of its kind within `floodWindowMs` (a line
  // exactly that long ago still counts) is refused.
  std::size_t floodLines = 5;
  std::uint32_t floodWindowMs = 10000;
  // A private text equal to each of the `sameTextsInRow` private texts
  // just before it, all taken within `sameTextWindowMs`, is refused with
  // "Please don't flood with same PM!".
  std::size_t sameTextsInRow = 4;
  std::uint32_t sameTextWindowMs = 60000;
  // Longest texts taken, counted as they came (escaped), after the
  // "$<nick> " or "<nick> " frame; a longer one is refused with "The
  // message was too long!".
  std::size_t maxPrivateText = 512;
  std::size_t maxChatText = 300;
  // At this many warnings in one connection the client is told it is
  // banned and dropped, and the address stays banned for `floodBanMs`: a
  // client validating its nick meanwhile is told so and dropped.
  std::size_t warningsBeforeBan = 6;
  std::uint32_t floodBanMs = 240u * 60u * 1000u;
  // After this many wrong passwords (every client comes from 127.0.0.1)
  // the address is banned for the hub's life: a client validating its nick
  // is told so and dropped.
  std::size_t wrongPasswordsBeforeBan = 3;

  // Accepts the next client, forgetting everything about the last one.
  bool accept(std::uint32_t timeoutMs = LoopbackPeer::defaultTimeoutMs);

  // Sends "$Lock <lock> Pk=<hubName>|".
  bool sendLock();

  // Reads what the client sent within `timeoutMs` (returning once something
  // came) and answers every complete message. False once the client is
  // gone: it closed, or the hub dropped it.
  bool step(std::uint32_t timeoutMs);

  // Messages as the hub relays them; texts go out as given (escape them as
  // peers do where that matters).
  bool sendChatFrom(std::string_view nick, std::string_view wireText);
  bool sendPrivateFrom(std::string_view nick, std::string_view wireText);
  // A user leaves: "$Quit <nick>|".
  bool sendQuit(std::string_view nick);
  // "$OpList <nick>$$<nick>$$...|": the hub sends only the new nick when an
  // operator logs in or is given the rights; some hubs send the whole list.
  bool sendOpList(const std::vector<std::string>& nicks);
  // Sends the client's own information back, as it came ("$MyINFO ...|").
  bool echoOwnInfo();
  // Any bytes, as they stand.
  bool send(std::string_view bytes);

  // Closes the client's connection.
  void dropClient();

  // --- what happened with the current client ---
  // Every byte it sent, and the same cut into messages at '|'.
  const std::string& received() const { return received_; }
  const std::vector<std::string>& messages() const { return messages_; }
  // The key it sent fitted the lock.
  bool keyAccepted() const { return keyAccepted_; }
  // It was greeted with "$Hello" under the nick it validated.
  bool greeted() const { return greeted_; }
  // It sent its own user information after the greeting; the hub then sent
  // the hub name, greeting, lists and the client's address.
  bool loggedIn() const { return loggedIn_; }
  // The `clock` reading at which the hub took that information.
  std::uint32_t loggedInAt() const { return loggedInAt_; }
  // It closed, or the hub dropped it.
  bool clientGone() const { return gone_; }
  // The hub dropped it (a bad key, a nick in use, a wrong password,
  // something it could not read).
  bool dropped() const { return dropped_; }
  const std::string& clientNick() const { return clientNick_; }
  // Texts of its main-chat messages and its private messages, as sent.
  const std::vector<std::string>& mainChat() const { return mainChat_; }
  const std::vector<TestHubPrivate>& privateMessages() const { return privateMessages_; }
  // The `clock` reading at which each main-chat line was taken, in the
  // order of `mainChat`.
  const std::vector<std::uint32_t>& mainChatTicks() const { return mainChatTicks_; }
  // The `clock` reading at which each private message was taken, in the
  // order of `privateMessages`.
  const std::vector<std::uint32_t>& privateTicks() const { return privateTicks_; }
  // Flood warnings this connection drew: lines of either kind the rules
  // refused.
  std::size_t warnings() const { return warnings_; }
  // The notices the bot spoke inside private conversations, in order.
  const std::vector<std::string>& privateNotices() const { return privateNotices_; }

  // --- over all clients ---
  // Wrong passwords received so far, and whether the address is banned.
  std::size_t wrongPasswords() const { return wrongPasswords_; }
  bool banned() const { return wrongPasswords_ >= wrongPasswordsBeforeBan; }
  // The address is banned for flooding now, by `clock`.
  bool floodBanned() const;

 private:
  void handle(std::string_view message);
  void handleClientInfo(std::string_view message);
  void sendLoginBatch();
  std::string myInfoOf(const TestHubUser& user) const;
  bool isOnline(std::string_view nick) const;
  void handlePrivate(std::string_view arguments);
  void handleChat(std::string_view message);
  bool admitLine(std::deque<std::uint32_t>& taken, std::uint32_t now);
  bool admitSameText(std::string_view text, std::uint32_t now);
  void noticeInConversation(std::string_view partner, std::string_view notice);
  void warn();

  LoopbackPeer peer_;
  std::string tail_;
  std::string received_;
  std::vector<std::string> messages_;
  bool lockSent_ = false;
  bool keyAccepted_ = false;
  bool passwordAsked_ = false;
  bool greeted_ = false;
  bool nickListRequested_ = false;
  bool loggedIn_ = false;
  std::uint32_t loggedInAt_ = 0;
  std::string ownInfo_;  // the client's own information, as it came
  bool gone_ = false;
  bool dropped_ = false;
  std::string clientNick_;
  std::vector<std::string> mainChat_;
  std::vector<std::uint32_t> mainChatTicks_;
  std::vector<TestHubPrivate> privateMessages_;
  std::vector<std::uint32_t> privateTicks_;
  std::deque<std::uint32_t> chatTaken_;     // ticks of recent main-chat lines taken
  std::deque<std::uint32_t> privateTaken_;  // ticks of recent private messages taken
  std::string lastPrivateText_;             // the last private text taken
  std::deque<std::uint32_t> sameTaken_;     // ticks of its run of equal texts, recent ones
  std::vector<std::string> privateNotices_;
  std::size_t warnings_ = 0;
  std::size_t wrongPasswords_ = 0;
  bool floodBanSet_ = false;
  std::uint32_t floodBannedAt_ = 0;
};

// True when `key` answers `lock` as an NMDC hub checks it: the key is
// decoded (each "/%DCNnnn%/" back to its byte, the halves of every byte
// swapped back) and each byte compared with the XOR of the lock bytes it
// stands for. A one-byte lock is answered by its byte XOR 5.
bool keyFitsLock(std::string_view lock, std::string_view key);

// Steps `hub` 100 ms at a time until `done()` holds, the client is gone,
// or `boundMs` passed by the tick; returns `done()`.
template <typename Done>
bool stepHubUntil(TestHub& hub, std::uint32_t boundMs, Done done) {
  const std::uint32_t start = platform::tickCount();
  while (!done() && elapsedMs(start, platform::tickCount()) < boundMs) {
    if (!hub.step(100)) break;
  }
  return done();
}

}  // namespace corvane::test
