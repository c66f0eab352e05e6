#pragma once
// Texts waiting to leave for the hub at the pace it allows one user: the
// main chat's (`ChatPacer`) or the private messages' (`PrivatePacer`), each
// outbox with its own bound on how many may wait. Texts leave in the order
// given: one that may not leave yet holds every text behind it, even one
// its rule would let go. Reads no clock and sends nothing: its owner asks
// what is due at a tick and sends it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "hub/chat_pacer.h"
#include "hub/private_pacer.h"

namespace corvane {

// One waiting text, as given (unescaped).
struct OutboxText {
  std::string recipient;  // the nick a private message goes to; empty for the main chat
  std::string text;
};

class PacedOutbox {
 public:
  // What `msUntilDue` returns when no text waits.
  static constexpr std::uint32_t noneDue = std::numeric_limits<std::uint32_t>::max();

  // An empty outbox for the main chat (`ChatPacer`) or for private
  // messages (`PrivatePacer`: the rate and the rule for equal texts in a
  // row), holding at most `bound` texts.
  static PacedOutbox mainChat(std::size_t bound);
  static PacedOutbox privateMessages(std::size_t bound);

  // Appends {recipient, text} behind the waiting texts; false, with nothing
  // changed, when `bound` texts wait already.
  bool add(std::string_view recipient, std::string_view text);

  // The oldest waiting text when it may leave at `now`: moved into `out`,
  // removed, and counted as left at `now`. False, with `out` unchanged,
  // when none waits or the oldest may not leave yet. The caller reads ticks
  // in order and sends what it takes at once.
  bool takeDue(std::uint32_t now, OutboxText& out);

  // Milliseconds from `now` until the oldest waiting text may leave: 0 when
  // it may leave now, `noneDue` when none waits.
  std::uint32_t msUntilDue(std::uint32_t now) const;

  // Every waiting text, oldest first, as given; none wait afterwards. The
  // pace keeps the texts that left.
  std::deque<OutboxText> takeAll();

  std::size_t size() const { return waiting_.size(); }
  bool empty() const { return waiting_.empty(); }

 private:
  using Pacer = std::variant<ChatPacer, PrivatePacer>;
  PacedOutbox(Pacer pacer, std::size_t bound) : pacer_(std::move(pacer)), bound_(bound) {}

  Pacer pacer_;
  std::size_t bound_;
  std::deque<OutboxText> waiting_;  // oldest first
};

}  // namespace corvane
