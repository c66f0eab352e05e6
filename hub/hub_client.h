#pragma once
// One login on one NMDC hub: reads what the hub sends, cuts it into messages,
// answers protocol commands itself and queues everything else as events for
// its owner; sends main chat, private messages and raw protocol text. It
// never prints. Once its connection has closed it stays disconnected: the
// owner destroys it and makes a new one.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "hub/hub_event.h"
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
  // kept and completed by a later one. Never blocks.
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

  // Sends a protocol text unchanged (traced as Log "SEND"), then reads once
  // into the connection's buffer. Dropped while disconnected.
  void sendRaw(std::string_view text);

  // Sends `text` to the main chat under the own nick. Dropped while disconnected.
  void sendChat(std::string_view text);

  // Sends `text` as a private message to `recipient`. Dropped while disconnected.
  void sendPrivate(std::string_view recipient, std::string_view text);

  // Records that the password has been answered during this login.
  void setPasswordSent();

  // Appends an event to the queue.
  void postEvent(HubEventKind kind, std::string_view name, std::string_view text);

  // Handles one hub message that begins with '$' (without its '|').
  void handleCommand(std::string_view message);

  const std::string& nick() const { return nick_; }

 private:
  void handleChunk(std::string&& chunk);
  void handleMessage(std::string_view message);

  std::string nick_;
  std::int64_t shareSize_ = 0;
  std::unique_ptr<TcpConnection> connection_;
  bool passwordSent_ = false;
  std::deque<HubEvent> events_;
  std::string unfinished_;   // text after the last '|' received so far
  bool discarding_ = false;  // skipping the rest of an over-long message
};

}  // namespace corvane
