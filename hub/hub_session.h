#pragma once
// One login on one hub, whatever protocol the hub speaks: what the
// program's loop and its private-message handling ask of a hub client.
// An implementation reads what the hub sends, answers the protocol itself,
// queues everything else as events (hub/hub_event.h), and sends main chat
// and private messages at the pace the hub allows one user
// (hub/hub_limits.h). It never prints. Once its connection has closed it
// stays disconnected: the owner destroys it and makes a new one.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "hub/hub_event.h"
#include "hub/paced_outbox.h"
#include "net/wait_set.h"
#include "platform/socket.h"

namespace corvane {

class HubSession {
 public:
  // What `msUntilChatDue` returns when no main-chat text waits.
  static constexpr std::uint32_t noChatDue = PacedOutbox::noneDue;
  // What `msUntilPrivateDue` returns when no private message waits.
  static constexpr std::uint32_t noPrivateDue = PacedOutbox::noneDue;

  virtual ~HubSession() = default;

  // Reads from the connection once, a bounded number of bytes, and handles
  // every message completed by what arrived; a message cut by the end of a
  // read is kept and completed by a later one. Never blocks. Sends nothing
  // but the protocol's own answers to what it read.
  virtual void pump() = 0;

  // Sends what the socket did not take before, then every waiting
  // main-chat text and private message whose time has come. Never reads,
  // never blocks. The loop calls it once per iteration, before its wait.
  virtual void sendDue() = 0;

  // The oldest queued event, moved into `event` and removed from the
  // queue: true then; false with `event` unchanged when there is none.
  // Never reads. Events queued before the connection closed are still
  // handed out.
  virtual bool takeEvent(HubEvent& event) = 0;

  // True while the connection is open or still connecting.
  virtual bool isConnected() const = 0;

  // Why the connection to the hub could not be made, once `isConnected`
  // is false; None for a connection that was made and closed later, and
  // while connecting or connected.
  virtual platform::ConnectFailure connectFailure() const = 0;

  // For a connection inside TLS (see `TcpConnection`): why its handshake
  // failed, in words for a status line ("timed out" past the connect
  // bound), once `isConnected` is false; empty otherwise, and when the
  // hub's certificate was refused.
  virtual const std::string& tlsFailure() const = 0;

  // True once the hub's certificate was refused for a key print other
  // than the one pinned; the connection is then closed and nothing of the
  // login was sent.
  virtual bool refusedPeer() const = 0;

  // The key print of the hub's certificate ("SHA256/...") once the
  // handshake has seen it, kept after the close; empty without TLS.
  virtual const std::string& peerKeyPrint() const = 0;

  // Adds to `set` what would move the client on: its socket, its connect
  // deadline, and the moments its login or its next paced text fall due.
  virtual void addWaits(WaitSet& set) const = 0;

  // Sends a protocol text unchanged, in order behind what waits. Dropped
  // while disconnected.
  virtual void sendRaw(std::string_view text) = 0;

  // While on (off in a new client), also queues the diagnostic trace: Log
  // "RECV" with every chunk received and Log "SEND" with every text sent,
  // never showing the password or its answer.
  virtual void setTracing(bool on) = 0;

  // Sends `text` (unescaped) to the main chat under the own nick, escaped
  // as the protocol needs, as one message. Nothing leaves before the login
  // is complete (`hasJoined`); texts wait in the client and leave in order
  // at the main chat's pace. True when the text was sent or waits; false
  // when it was dropped: `maxWaitingAnnouncements` wait already, or the
  // connection is closed. Waiting texts stay until taken (`takeUnsentChat`).
  virtual bool sendChat(std::string_view text) = 0;

  // Milliseconds until the oldest waiting main-chat text may leave: 0 when
  // it may leave now, `noChatDue` when none waits, when the connection is
  // closed, and while the moment depends on what the hub has yet to send.
  virtual std::uint32_t msUntilChatDue() const = 0;

  // The main-chat texts given to `sendChat` that have not left, oldest
  // first, as they were given (unescaped); none wait afterwards.
  virtual std::deque<std::string> takeUnsentChat() = 0;

  // Sends `text` (unescaped) as a private message to the user `recipient`
  // (a nick as events name it), in order at the private messages' pace.
  // True when the message was sent or waits; false when it was dropped:
  // `maxWaitingAnswers` wait already, or the connection is closed. The
  // caller keeps the text within `maxPrivateTextBytes` (`fitToWire`).
  // Waiting messages go with the client.
  virtual bool sendPrivate(std::string_view recipient, std::string_view text) = 0;

  // Milliseconds until the oldest waiting private message may leave: 0
  // when it may leave now, `noPrivateDue` when none waits or the
  // connection is closed.
  virtual std::uint32_t msUntilPrivateDue() const = 0;

  // Private messages given to `sendPrivate` that have not left yet.
  virtual std::size_t waitingPrivateCount() const = 0;

  // True once the login on this connection is complete, so that main chat
  // reaches the hub. Stays true from then on, also after the close.
  virtual bool hasJoined() const = 0;

  // Answers the hub's password request (a PasswordRequest event) with
  // `password`, and records that it was sent during this login: a later
  // refusal is then reported as PasswordRejected. Dropped while
  // disconnected; the record is made all the same.
  virtual void sendPassword(std::string_view password) = 0;

  // True when the hub has told this login that the user `nick` (as events
  // name it) is one of its operators, and nothing since has said otherwise.
  virtual bool isOperator(std::string_view nick) const = 0;

  // The nick this client logs in with.
  virtual const std::string& nick() const = 0;
};

}  // namespace corvane
