#pragma once
// The pace of one user's main chat: real hubs drop the lines of a user who
// says more than 5 in 10 seconds, so the client lets at most 4 leave in any
// window a little longer than that. A pure rule over tick counts: it neither
// reads a clock nor holds the texts.

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvane {

class ChatPacer {
 public:
  // At most this many texts leave in any `windowMs`.
  static constexpr std::size_t textsPerWindow = 4;
  // The hub's 10 seconds, with half a second against network jitter.
  static constexpr std::uint32_t windowMs = 10500;

  // True when a text may leave at `now`: fewer than `textsPerWindow` have
  // left so far, or the `textsPerWindow`-th last one left at least
  // `windowMs` before `now`. Ticks are compared by their wrapping
  // difference only; a departure more than 2^32 ms old (about 49.7 days)
  // may look recent and then holds a text for at most one more window.
  bool mayLeave(std::uint32_t now) const;

  // Records that a text left at `now`. The caller records ticks in the
  // order they were read.
  void recordLeft(std::uint32_t now);

  // Milliseconds from `now` until a text may leave: 0 when `mayLeave(now)`,
  // never more than `windowMs`.
  std::uint32_t msUntilNext(std::uint32_t now) const;

 private:
  std::array<std::uint32_t, textsPerWindow> departures_{};  // a ring, oldest at next_
  std::size_t recorded_ = 0;                                // departures so far, capped
  std::size_t next_ = 0;                                    // the slot the next departure takes
};

}  // namespace corvane
