#include "hub/paced_outbox.h"

#include <utility>

namespace corvane {
namespace {

// The two rules asked alike: the main chat's counts texts, the private
// messages' also looks at each text.
std::uint32_t msUntilNext(const ChatPacer& pacer, std::uint32_t now, std::string_view) {
  return pacer.msUntilNext(now);
}
std::uint32_t msUntilNext(const PrivatePacer& pacer, std::uint32_t now, std::string_view text) {
  return pacer.msUntilNext(now, text);
}
void recordLeft(ChatPacer& pacer, std::uint32_t now, std::string_view) { pacer.recordLeft(now); }
void recordLeft(PrivatePacer& pacer, std::uint32_t now, std::string_view text) {
  pacer.recordLeft(now, text);
}

}  // namespace

PacedOutbox PacedOutbox::mainChat(std::size_t bound) { return PacedOutbox(ChatPacer(), bound); }

PacedOutbox PacedOutbox::privateMessages(std::size_t bound) {
  return PacedOutbox(PrivatePacer(), bound);
}

bool PacedOutbox::add(std::string_view recipient, std::string_view text) {
  if (waiting_.size() >= bound_) return false;
  waiting_.push_back(OutboxText{std::string(recipient), std::string(text)});
  return true;
}

// Only the oldest text is asked about: a later one that its rule would let
// go waits all the same, so texts leave in the order given.
bool PacedOutbox::takeDue(std::uint32_t now, OutboxText& out) {
  if (msUntilDue(now) != 0) return false;
  OutboxText& oldest = waiting_.front();
  std::visit([&](auto& pacer) { recordLeft(pacer, now, oldest.text); }, pacer_);
  out = std::move(oldest);
  waiting_.pop_front();
  return true;
}

std::uint32_t PacedOutbox::msUntilDue(std::uint32_t now) const {
  if (waiting_.empty()) return noneDue;
  const std::string_view text = waiting_.front().text;
  return std::visit([&](const auto& pacer) { return msUntilNext(pacer, now, text); }, pacer_);
}

std::deque<OutboxText> PacedOutbox::takeAll() {
  std::deque<OutboxText> all;
  all.swap(waiting_);
  return all;
}

}  // namespace corvane
