#pragma once
// The pace of one user's chat texts: real hubs drop the texts of a user who
// sends more than 5 of a kind in 10 seconds, so the client lets at most 4
// leave in any window a little longer than that (hub/hub_limits.h). The
// main chat and the private messages each keep a pacer of their own, as
// the hub counts them apart. A pure rule over tick counts: it neither reads
// a clock nor holds the texts.

#include <array>
#include <cstddef>
#include <cstdint>

#include "hub/hub_limits.h"
#include "platform/tick.h"

namespace corvane {

template <std::size_t TextsPerWindow, std::uint32_t WindowMs>
class TextPacer {
 public:
  static_assert(TextsPerWindow > 0, "a pacer lets some texts leave");
  // At most this many texts leave in any `windowMs`.
  static constexpr std::size_t textsPerWindow = TextsPerWindow;
  static constexpr std::uint32_t windowMs = WindowMs;

  // True when a text may leave at `now`: fewer than `textsPerWindow` have
  // left so far, or the `textsPerWindow`-th last one left at least
  // `windowMs` before `now`. Ticks are compared by their wrapping
  // difference only; a departure more than 2^32 ms old (about 49.7 days)
  // may look recent and then holds a text for at most one more window.
  bool mayLeave(std::uint32_t now) const { return msUntilNext(now) == 0; }

  // Records that a text left at `now`. The caller records ticks in the
  // order they were read.
  void recordLeft(std::uint32_t now) {
    departures_[next_] = now;
    next_ = (next_ + 1) % textsPerWindow;
    if (recorded_ < textsPerWindow) ++recorded_;
  }

  // Milliseconds from `now` until a text may leave: 0 when `mayLeave(now)`,
  // never more than `windowMs`.
  std::uint32_t msUntilNext(std::uint32_t now) const {
    // Once the ring is full, the slot the next departure takes holds the
    // `textsPerWindow`-th last one: the one that decides.
    if (recorded_ < textsPerWindow) return 0;
    return msLeft(departures_[next_], now, windowMs);
  }

 private:
  std::array<std::uint32_t, textsPerWindow> departures_{};  // a ring, oldest at next_
  std::size_t recorded_ = 0;                                // departures so far, capped
  std::size_t next_ = 0;                                    // the slot the next departure takes
};

// The main chat's pace.
using ChatPacer = TextPacer<chatLinesPerWindow, chatWindowMs>;

}  // namespace corvane
