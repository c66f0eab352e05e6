#include "hub/hub_event_queue.h"

#include <utility>

namespace corvane {
namespace {

void keepRoom(std::string& text) {
  if (text.capacity() > HubEventQueue::maxKeptTextRoom) {
    std::string().swap(text);
  } else {
    text.clear();
  }
}

// Gives `queued`'s text to `taken`, and the room of one of them back to
// `queued`. A text that fits in `taken`'s room is copied there (the common
// case, and cheaper than trading the strings); otherwise they trade rooms,
// and so does a room too large to keep, which the queue then releases.
void handOver(std::string& queued, std::string& taken) {
  if (queued.size() <= taken.capacity() && taken.capacity() <= HubEventQueue::maxKeptTextRoom) {
    taken.assign(queued);
    queued.clear();
    return;
  }
  std::swap(taken, queued);
  keepRoom(queued);
}

}  // namespace

HubEvent& HubEventQueue::push(HubEventKind kind) {
  if (end_ == slots_.size()) slots_.emplace_back();
  HubEvent& event = slots_[end_++];
  event.kind = kind;
  return event;
}

void HubEventQueue::push(HubEventKind kind, std::string_view name, std::string_view text) {
  HubEvent& event = push(kind);
  // Most events have one text or none (a user-list event, a notice).
  if (!name.empty()) event.name.assign(name);
  if (!text.empty()) event.text.assign(text);
}

bool HubEventQueue::pop(HubEvent& event) {
  if (empty()) return false;
  HubEvent& oldest = slots_[oldest_++];
  event.kind = oldest.kind;
  handOver(oldest.name, event.name);
  handOver(oldest.text, event.text);
  // Once drained, the queue starts again at its first slot, whose texts
  // have room from the events before.
  if (oldest_ == end_) oldest_ = end_ = 0;
  return true;
}

}  // namespace corvane
