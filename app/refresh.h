#pragma once
// The refresh cycle: compare a fetched torrent list with the last one,
// announce what has just finished.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/text_encoding.h"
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

// How long a torrent that the lists stop showing keeps its last known
// state, counted from the last list that held it. It bridges a WebUI
// restart (its first lists come empty for about a second) and a run of
// lists cut by the processing limit: a torrent that finished meanwhile is
// announced when it is back, and one that was complete is not announced
// again. Past it a torrent removed from the client is forgotten; one that
// comes back later is new again. A refresh period longer than this bridges
// nothing: the state is forgotten by the next list.
constexpr std::int64_t keptMissingS = 60 * 60;

// How the last list saw a torrent the refresh knows.
enum class Listing : std::uint8_t {
  Held,     // the last list held it
  PastCut,  // the last list was cut before it, and the list before showed it
  Missing,  // the last list, or one before and none since, lacked it
};

// When a list last held a torrent the refresh knows, and how the last list
// saw it.
struct Sighting {
  std::int64_t heldAt = 0;  // wall-clock seconds
  Listing listing = Listing::Held;
};

// What one refresh cycle leaves for the next: the last known state of every
// torrent the refresh still knows, and when the last whole list was taken.
// Starts empty, with no time (no list yet).
struct RefreshState {
  // In key order: the torrents of the last good list and, for up to
  // `keptMissingS` after the last list that held them, those later lists
  // lacked. Of the size of the last list plus the previous snapshot at most.
  TorrentSnapshot previous;
  // For each record of `previous`, in its order, how the lists saw it.
  // Records past the end (a state put together by hand) count as held by
  // the last list, at `listedAt`.
  std::vector<Sighting> sightings;
  // The time of the last good list not cut by the processing limit (of the
  // first good list, cut or not); wall-clock seconds, none before the first.
  std::optional<std::int64_t> listedAt;
};

// How the last lists saw record `index` of `state.previous`.
Sighting sightingOf(const RefreshState& state, std::size_t index);

// `std::chrono::system_clock`, in whole seconds since 1970.
std::int64_t systemWallClock();

// The announcement for a torrent that has just finished.
std::string finishedAnnouncement(const TorrentInfo& torrent);

// The same announcement as the hub's main chat takes it: when the whole
// text would exceed `maxChatTextBytes` on the wire, in the hub's
// `encoding`, the torrent's name is shortened in its middle, and a label
// too long to leave the name half of the room is shortened in its middle
// too (`fitToWire`, two parts).
std::string finishedAnnouncementForHub(const TorrentInfo& torrent,
                                       const TextEncoding& encoding = TextEncoding());

// One refresh cycle over the outcome of one fetch. When `fetched` is false
// (the fetch failed, having printed why), prints
// "* Error retrieving list of torrents!" in red and leaves `state` and
// `list` as they were. Otherwise `list` is the new list, and `wallClock` is
// read once. A record of `state.previous` is still known when the last
// list held it or a list held it at most `keptMissingS` before that time;
// each torrent of the list is compared with the still-known record of its
// key, if any. A torrent at exactly 1000 per mille is announced when that
// record is below 1000, or, without one, when its completion time is
// known, greater than 0 and not earlier than `completionClockSkewS` before
// `state.listedAt` or before the last list that held a still-known record
// the last list lacked, whichever is earlier (that list may have been a
// partial view, hiding new torrents too). The first good list announces
// nothing. Announcements go out in the order `shownBefore` gives; each is
// printed whole and announced as the hub takes it
// (`finishedAnnouncementForHub`, in `hubEncoding`). Then `state.previous` holds the torrents
// of the list and the still-known records the list lacked, as they were
// (the others are dropped), with their sightings; `state.listedAt` becomes
// the time read, unless the list was cut by the processing limit and it
// had a time already, so that what finished since then past the cut is
// still news for the next list. `list` is left empty, holding memory for
// the next list to be built in (`TorrentSnapshot::clearKeepingStorage`, its
// pages handed back to the system meanwhile): the storage of the generation
// `state.previous` let go, or of the list itself when it was merged with
// kept records; so the two generations trade their storage instead of one
// being freed and the other taken afresh at every refresh. Either way the
// memory the cycle freed is handed back to the system
// (`platform::releaseFreeMemory`).
void runRefreshCycle(RefreshState& state, bool fetched, TorrentSnapshot& list,
                     const Announce& announce, const WallClock& wallClock,
                     const TextEncoding& hubEncoding = TextEncoding());

// The same cycle in bounded steps, for a loop that must answer the hub
// between the slices of a long list: what it prints and announces, in which
// order, and what it leaves in `state` are exactly `runRefreshCycle`'s.
class RefreshCycle {
 public:
  // Work, in `step`'s units, that printing and announcing one torrent
  // counts for.
  static constexpr std::size_t announcementWork = 32;

  // Takes `list` over when `fetched` (it is left empty; otherwise it is
  // left as it is); `state` must outlive the cycle
  // and take no changes from others until it is done. Nothing is read,
  // printed or announced before the first step. Announcements are fitted
  // to the hub in `hubEncoding`, as `runRefreshCycle` fits them.
  RefreshCycle(RefreshState& state, bool fetched, TorrentSnapshot& list, Announce announce,
               WallClock wallClock, const TextEncoding& hubEncoding = TextEncoding());
  ~RefreshCycle();
  RefreshCycle(const RefreshCycle&) = delete;
  RefreshCycle& operator=(const RefreshCycle&) = delete;

  // Does at most about `budget` units of the cycle's work (a unit is about
  // one record read or an eighth of one compared or copied, or 16 bytes of
  // memory handed back; an announcement counts `announcementWork`) and returns true once
  // the cycle is done; does nothing more after that. `state` changes in one
  // step: until then it is the state before the cycle, whole, for others to
  // read between the steps. Throws std::bad_alloc when memory runs out (the
  // state is then as before the cycle, the announcements already made
  // stand).
  bool step(std::size_t budget);

  // Once done: the memory for the next list to be built in, as
  // `runRefreshCycle` leaves it in `list` (empty when the fetch failed).
  TorrentSnapshot takeStorage();

 private:
  struct Work;
  std::unique_ptr<Work> work_;
};

}  // namespace corvane
