#pragma once
// A stand-in NMDC hub on 127.0.0.1 for tests, acting as a widely used real
// hub was seen to act: it checks the key against its lock, validates the
// nick (refusing one in use, asking a registered one for its password),
// greets the client, sends the hub name, its bot's greeting, the nick list,
// the users' information, the operator list and the client's address once
// the client has sent its own information, echoes the client's main chat,
// and drops the client without a word on anything it cannot read (such as
// the rest of a chat text cut by a raw '|'). It records everything the
// client sent.
//
// Nothing runs by itself: the test accepts the client, sends the lock when
// it likes (a real hub may take a second) and calls `step`, which reads
// what the client has sent and answers it at once. Every wait is bounded.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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
  // It closed, or the hub dropped it.
  bool clientGone() const { return gone_; }
  // The hub dropped it (a bad key, a nick in use, a wrong password,
  // something it could not read).
  bool dropped() const { return dropped_; }
  const std::string& clientNick() const { return clientNick_; }
  // Texts of its main-chat messages and its private messages, as sent.
  const std::vector<std::string>& mainChat() const { return mainChat_; }
  const std::vector<TestHubPrivate>& privateMessages() const { return privateMessages_; }

 private:
  void handle(std::string_view message);
  void handleClientInfo(std::string_view message);
  void sendLoginBatch(std::string_view ownInfo);
  std::string myInfoOf(const TestHubUser& user) const;
  bool isOnline(std::string_view nick) const;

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
  bool gone_ = false;
  bool dropped_ = false;
  std::string clientNick_;
  std::vector<std::string> mainChat_;
  std::vector<TestHubPrivate> privateMessages_;
};

// True when `key` answers `lock` as an NMDC hub checks it: the key is
// decoded (each "/%DCNnnn%/" back to its byte, the halves of every byte
// swapped back) and each byte compared with the XOR of the lock bytes it
// stands for. A one-byte lock is answered by its byte XOR 5.
bool keyFitsLock(std::string_view lock, std::string_view key);

}  // namespace corvane::test
