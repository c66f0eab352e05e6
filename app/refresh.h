#pragma once
// The refresh cycle: compare a fetched torrent list with the last one,
// announce what has just finished.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "webui/torrent_snapshot.h"

namespace corvane {

// Hands one announcement on towards the hub's main chat.
using Announce = std::function<void(const std::string&)>;
// The wall-clock time in seconds since 1970.
using WallClock = std::function<std::int64_t()>;

// How much earlier than our own clock the WebUI's machine may date a
// completion and still have it count as after the previous list: the two
// clocks are set independently.
constexpr std::int64_t completionClockSkewS = 60;

// What one refresh cycle leaves for the next: the state of every torrent
// as the last good lists showed it, and when that state was taken. Starts
// empty, with no time (no list yet).
struct RefreshState {
  TorrentSnapshot previous;
  std::optional<std::int64_t> listedAt;  // wall-clock seconds; none before the first good list
};

// `std::chrono::system_clock`, in whole seconds since 1970.
std::int64_t systemWallClock();

// The announcement for a torrent that has just finished.
std::string finishedAnnouncement(const TorrentInfo& torrent);

// The same announcement as the hub's main chat takes it: when the whole
// text would exceed `maxChatTextBytes` on the wire, the torrent's name is
// shortened in its middle, and a label too long to leave the name half of
// the room is shortened in its middle too (`fitToWire`, two parts).
std::string finishedAnnouncementForHub(const TorrentInfo& torrent);

// One refresh cycle over the outcome of one fetch. When `fetched` is false
// (the fetch failed, having printed why), prints
// "* Error retrieving list of torrents!" in red and leaves `state` and
// `list` as they were. Otherwise `list` is the new list: in ascending name
// order, every torrent at exactly 1000 per mille is printed and announced
// when `state.previous` holds it below 1000, or when `state.previous` does
// not hold it, its completion time is known, greater than 0 and not earlier
// than `state.listedAt` minus `completionClockSkewS` (it finished between
// the two lists). The first good list announces nothing. Each is printed
// whole and announced as the hub takes it (`finishedAnnouncementForHub`).
// Then `state.previous` becomes the new list and `state.listedAt` the time
// read from `wallClock`; `list` is left valid but unspecified. A list cut
// by the processing limit updates only the torrents it holds: the others
// keep their previous state, and `state.listedAt` stays (it is set only
// when it had no time yet), so what finished since then past the cut is
// still news for the next list. Either way the memory the reading and the
// old list freed is handed back to the system
// (`platform::releaseFreeMemory`).
void runRefreshCycle(RefreshState& state, bool fetched, TorrentSnapshot& list,
                     const Announce& announce, const WallClock& wallClock);

}  // namespace corvane
