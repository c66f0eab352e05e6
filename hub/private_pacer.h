#pragma once
// The pace of one user's private messages, kept to the hub's two rules for
// them (hub/hub_limits.h): at most `privateMessagesPerWindow` leave in any
// `privateWindowMs`, and a text equal to each of the
// `samePrivateTextsInRow` sent just before it leaves only once the first of
// those is `samePrivateWindowMs` old, so the hub never sees one text more
// often in a row than it allows within a minute. A pure rule over tick
// counts and texts: it reads no clock and keeps only the last text sent.

#include <cstdint>
#include <string>
#include <string_view>

#include "hub/chat_pacer.h"
#include "hub/hub_limits.h"

namespace corvane {

class PrivatePacer {
 public:
  // The longest `msUntilNext` ever returns.
  static constexpr std::uint32_t longestWaitMs =
      privateWindowMs > samePrivateWindowMs ? privateWindowMs : samePrivateWindowMs;

  // Milliseconds from `now` until `text` may leave: 0 when it may leave at
  // once, never more than `longestWaitMs`. Texts are compared byte for
  // byte, whoever they go to. Ticks are compared by their wrapping
  // difference only, as `TextPacer` does.
  std::uint32_t msUntilNext(std::uint32_t now, std::string_view text) const;

  // Records that `text` left at `now`. The caller records ticks in the
  // order they were read.
  void recordLeft(std::uint32_t now, std::string_view text);

 private:
  TextPacer<privateMessagesPerWindow, privateWindowMs> rate_;
  // The run of equal texts that ended with the last one sent: its text,
  // and the pace of the run as a window of its own, started anew when
  // another text leaves.
  std::string runText_;
  TextPacer<samePrivateTextsInRow, samePrivateWindowMs> run_;
};

}  // namespace corvane
