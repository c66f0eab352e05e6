#include "hub/chat_pacer.h"

#include "platform/tick.h"

namespace corvane {

bool ChatPacer::mayLeave(std::uint32_t now) const { return msUntilNext(now) == 0; }

void ChatPacer::recordLeft(std::uint32_t now) {
  departures_[next_] = now;
  next_ = (next_ + 1) % textsPerWindow;
  if (recorded_ < textsPerWindow) ++recorded_;
}

// Once the ring is full, the slot the next departure takes holds the
// `textsPerWindow`-th last one: the one that decides.
std::uint32_t ChatPacer::msUntilNext(std::uint32_t now) const {
  if (recorded_ < textsPerWindow) return 0;
  const std::uint32_t elapsed = elapsedMs(departures_[next_], now);
  return elapsed >= windowMs ? 0 : windowMs - elapsed;
}

}  // namespace corvane
