#pragma once
// What every hub client holds between its protocol and the wire: the
// connection, the queue of events for its owner, the cutting of received
// bytes into messages, the diagnostic trace, and the two paced outboxes
// (main chat, private messages). It implements the parts of `HubSession`
// that do not depend on the protocol; a protocol client derives from it,
// says how its messages end and what its trace hides, and does the rest.
// It never prints.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hub/framing.h"
#include "hub/hub_event.h"
#include "hub/hub_event_queue.h"
#include "hub/hub_session.h"
#include "hub/paced_outbox.h"
#include "net/tcp_connection.h"
#include "platform/tick.h"

namespace corvane {

class HubLink : public HubSession {
 public:
  // Most bytes one `receive` takes from the hub, in its one read. A hub
  // that relays chat without pause would otherwise hold the program's loop
  // in one iteration for as long as it sends, with refreshes and time
  // limits waiting. 64 KiB is what a socket typically holds ready at once,
  // so a login burst of megabytes costs few reads, while one pump handles
  // at most some hundreds of chat lines (the WebUI's exchange takes up to
  // 1 MiB per pump, in reads of this size: a list is parsed only once it
  // is whole, chat is printed line by line).
  static constexpr std::size_t maxReadPerPump = 64u * 1024u;

  // How the protocol's messages end on the wire.
  struct Framing {
    char terminator;            // ends every message
    std::size_t maxUnfinished;  // longest unfinished message kept between reads
    std::string_view tooLong;   // the Log "ERROR" text when one grows longer
  };

  // The trace of a sent text, with any secret it holds left out.
  using TraceOfSent = std::string (*)(std::string_view text);

  HubLink(const HubLink&) = delete;
  HubLink& operator=(const HubLink&) = delete;

  // Never reads (only `pump` does), so draining the queue ends however
  // fast the hub sends. The room of `event`'s former texts goes to later
  // events, so an owner that takes every event into one record costs no
  // allocation per event.
  bool takeEvent(HubEvent& event) final { return events_.pop(event); }
  bool isConnected() const final { return connection_->isOpen(); }
  // As `TcpConnection::connectFailure` gives it (in words through
  // `connectFailureText`).
  platform::ConnectFailure connectFailure() const final { return connection_->connectFailure(); }
  const std::string& tlsFailure() const final { return connection_->setUpFailure(); }
  bool refusedPeer() const final { return connection_->refusedPeer(); }
  const std::string& peerKeyPrint() const final { return connection_->peerKeyPrint(); }
  // What the socket does not take now goes out at later `sendDue` calls,
  // in order.
  void sendRaw(std::string_view text) final;
  // Log "RECV" comes before the chunk's own events, and Log "SEND" shows
  // each text as sent but for what the client's `TraceOfSent` hides. The
  // program's loop leaves it off: copying every byte that passes costs
  // more than handling a chat line.
  void setTracing(bool on) final { tracing_ = on; }
  std::deque<std::string> takeUnsentChat() final;
  std::size_t waitingPrivateCount() const final { return private_.size(); }
  const std::string& nick() const final { return nick_; }

 protected:
  // Takes `connection` (being made or made) and queues Log "CONN" /
  // `address`. `clock` is the client's: `now` reads it. Main chat may wait
  // `maxWaitingAnnouncements` texts, private messages `maxWaitingAnswers`.
  HubLink(std::unique_ptr<TcpConnection> connection, const std::string& address,
          std::string nick, Clock clock, Framing framing, TraceOfSent traceOfSent);
  ~HubLink() override = default;

  // Reads from the connection once, at most `maxReadPerPump` bytes; while
  // tracing queues Log "RECV" with them, then calls
  // `onMessage(std::string_view)` for every message they complete, in
  // order, without its terminator. A message cut by the end of a read is
  // kept and completed by a later one; one longer than
  // `Framing::maxUnfinished` is dropped whole, up to its terminator, with a
  // Log "ERROR" `Framing::tooLong`. `onMessage` may send and queue events
  // but must not call `receive`. False when nothing was read. Never blocks.
  template <typename OnMessage>
  bool receive(OnMessage&& onMessage);

  // Adds {recipient, text} to `outbox` (this link's `chatOutbox` or
  // `privateOutbox`) with `sendDue` run before, so that texts fallen due
  // leave first and make room, and after, so that the new one leaves at
  // once when its time has come. True when it was sent or waits; false when
  // it was dropped: the outbox is full (counted after those due have left)
  // or the connection is closed.
  template <typename SendDue>
  bool offer(PacedOutbox& outbox, std::string_view recipient, std::string_view text,
             SendDue&& sendDue);

  std::uint32_t now() const { return clock_(); }
  TcpConnection& connection() { return *connection_; }
  const TcpConnection& connection() const { return *connection_; }
  HubEventQueue& events() { return events_; }
  PacedOutbox& chatOutbox() { return chat_; }
  const PacedOutbox& chatOutbox() const { return chat_; }
  PacedOutbox& privateOutbox() { return private_; }
  const PacedOutbox& privateOutbox() const { return private_; }

 private:
  // Skips the rest of a message being dropped; false when `chunk` holds
  // none of what follows it.
  bool skipDropped(std::string_view& chunk);
  // Drops the kept message once it is longer than allowed.
  void dropOverLong();

  std::string nick_;
  std::unique_ptr<TcpConnection> connection_;
  Clock clock_;
  Framing framing_;
  TraceOfSent traceOfSent_;
  bool tracing_ = false;
  HubEventQueue events_;
  PacedOutbox chat_;              // given to sendChat, not yet left
  PacedOutbox private_;           // given to sendPrivate, not yet left
  std::vector<char> readBuffer_;  // one read's bytes, handled in place
  std::string unfinished_;        // text after the last terminator received so far
  bool discarding_ = false;       // skipping the rest of an over-long message
};

template <typename OnMessage>
bool HubLink::receive(OnMessage&& onMessage) {
  if (readBuffer_.empty()) readBuffer_.resize(maxReadPerPump);
  // Bytes that arrived before a close are still handled: they may hold the
  // hub's last words (a refusal and its notice). Nothing reads into the
  // buffer while its messages are handled: answers only send.
  const std::size_t count = connection_->receiveInto(readBuffer_.data(), readBuffer_.size());
  if (count == 0) return false;
  std::string_view chunk(readBuffer_.data(), count);
  if (tracing_) events_.push(HubEventKind::Log, "RECV", chunk);
  if (!skipDropped(chunk)) return true;
  const std::string_view terminator(&framing_.terminator, 1);
  if (unfinished_.empty()) {
    // The common case: messages are read straight from the chunk and only
    // its unfinished end is kept.
    unfinished_.assign(chunk.substr(forEachTerminated(chunk, terminator, onMessage)));
  } else if (chunk.find(framing_.terminator) == std::string_view::npos) {
    // Only the new bytes can end the kept message, so a long one is not
    // searched again at every receive.
    unfinished_.append(chunk);
  } else {
    unfinished_.append(chunk);
    unfinished_.erase(0, forEachTerminated(unfinished_, terminator, onMessage));
  }
  dropOverLong();
  return true;
}

template <typename SendDue>
bool HubLink::offer(PacedOutbox& outbox, std::string_view recipient, std::string_view text,
                    SendDue&& sendDue) {
  if (!connection_->isOpen()) return false;
  sendDue();
  if (!outbox.add(recipient, text)) return false;
  sendDue();
  return true;
}

}  // namespace corvane
