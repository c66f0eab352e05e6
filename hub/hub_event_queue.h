#pragma once
// The hub client's queue of events for its owner, oldest first. Handing an
// event out copies its texts into the owner's event record where they fit
// (trading texts with it where they do not), and the queue keeps the room
// of its texts for the events that follow: an owner that reuses one record
// and drains the queue as it fills makes the client allocate nothing per
// event once both have warmed up.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "hub/hub_event.h"

namespace corvane {

class HubEventQueue {
 public:
  // Most room a text kept for reuse may hold; a larger one is released
  // when it comes back, so one huge message does not pin its size.
  static constexpr std::size_t maxKeptTextRoom = 64 * 1024;

  bool empty() const { return oldest_ == end_; }
  std::size_t size() const { return end_ - oldest_; }

  // Appends an event of `kind` with empty name and text, for the caller to
  // fill; the reference is valid until the next `push` or `pop`.
  HubEvent& push(HubEventKind kind);

  // Appends {kind, name, text}.
  void push(HubEventKind kind, std::string_view name, std::string_view text);

  // Moves the oldest event into `event` and removes it from the queue;
  // `event` keeps the room of its former texts where the new ones fit in
  // it, and otherwise that room stays with the queue. False, with `event`
  // unchanged, when the queue is empty.
  bool pop(HubEvent& event);

 private:
  // Events in [oldest_, end_); the slots from end_ on are spare, their
  // texts empty but keeping their room.
  std::vector<HubEvent> slots_;
  std::size_t oldest_ = 0;
  std::size_t end_ = 0;
};

}  // namespace corvane
