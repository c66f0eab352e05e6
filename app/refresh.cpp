#include "app/refresh.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "hub/fit_to_wire.h"
#include "hub/hub_limits.h"
#include "platform/memory.h"
#include "util/console.h"
#include "util/format.h"
#include "util/stepped_sort.h"

namespace corvane {
namespace {

// A torrent new in the list is news only when the WebUI dates its
// completion after `since` (see `RefreshCycle::Work::since_`); without a date (short
// entries) or without a previous list it is never announced.
bool finishedSince(const TorrentInfo& torrent, const std::optional<std::int64_t>& since) {
  if (!since || !torrent.completedAt) return false;
  const double completedAt = *torrent.completedAt;
  return completedAt > 0 && completedAt >= static_cast<double>(*since - completionClockSkewS);
}

// An announcement is its torrent's name between these two; the hub's form
// may shorten the name, never them.
std::string announcementStart(const TorrentInfo& torrent) {
  return framed("\"[", torrent.label, "] ");
}
constexpr std::string_view announcementEnd = "\" has finished downloading.";

}  // namespace

std::int64_t systemWallClock() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string finishedAnnouncement(const TorrentInfo& torrent) {
  return framed(announcementStart(torrent), torrent.name, announcementEnd);
}

std::string finishedAnnouncementForHub(const TorrentInfo& torrent, const TextEncoding& encoding) {
  // The frame of `announcementStart` around the label, which may be long
  // too: the name is shortened first, then the label.
  return fitToWire("\"[", torrent.label, "] ", torrent.name, announcementEnd, maxChatTextBytes,
                   encoding);
}

Sighting sightingOf(const RefreshState& state, std::size_t index) {
  if (index < state.sightings.size()) return state.sightings[index];
  return {state.listedAt.value_or(0), Listing::Held};
}

namespace {

// A record the list before held is always compared with: the refresh
// period may be longer than the time a missing torrent is kept.
bool stillKnown(const Sighting& sighting, std::int64_t now) {
  return sighting.listing == Listing::Held || now - sighting.heldAt <= keptMissingS;
}

// The order announcements go out in.
struct ShownLess {
  bool operator()(const TorrentInfo* a, const TorrentInfo* b) const { return shownBefore(*a, *b); }
};

// The memory of `snapshot`, its records dropped.
TorrentSnapshot emptied(TorrentSnapshot snapshot) {
  return TorrentSnapshotBuilder(std::move(snapshot)).takeStorage();
}

// Work, in the cycle's units, of comparing or copying one record: its key's
// text lies wherever the list put it, far from the record.
constexpr std::size_t recordWork = 8;
// How many records ahead of a walk their key texts are asked for, so that
// they come from memory while the records before them are compared: the
// texts lie in the order the list came in, the records in key order.
constexpr std::size_t prefetchDistance = 16;

void prefetchKey(const std::vector<TorrentInfo>& records, std::size_t index) {
  if (index < records.size()) __builtin_prefetch(keyOf(records[index]).text.data());
}
// Bytes of memory handed back to the system per unit of work.
constexpr std::size_t releasedBytesPerUnit = 16;

}  // namespace

// The cycle's phases, each resumable where the budget stops it: the time
// news is dated against; one walk over both lists in key order, finding
// every torrent's previous record and the records the list lacks; the
// announcements' order, then the announcements; what the state is to hold
// (the list's records, or those merged with the kept ones in a block of
// their own), made on the side; the state changed in one step; the memory
// let go handed back to the system.
struct RefreshCycle::Work {
  enum class Phase { Start, Since, Compare, Order, Announce, Sightings, Merge, MergeSort, Commit, Release, Done };

  Work(RefreshState& state, bool fetched, TorrentSnapshot& list, Announce announce, WallClock wallClock,
       const TextEncoding& hubEncoding)
      : state(state),
        fetched(fetched),
        announce(std::move(announce)),
        wallClock(std::move(wallClock)),
        hubEncoding(hubEncoding) {
    if (!fetched) return;
    current = std::move(list);
    list = TorrentSnapshot();
  }

  RefreshState& state;
  const bool fetched;
  TorrentSnapshot current;  // the new list
  Announce announce;
  WallClock wallClock;
  TextEncoding hubEncoding;  // what the announcements are fitted in
  Phase phase = Phase::Start;
  std::int64_t now = 0;
  std::optional<std::int64_t> since;
  std::size_t at = 0;  // records of the phase done
  std::size_t b = 0;   // the walk's place in `state.previous`
  std::vector<std::size_t> kept;  // records of the previous list the list lacks, still known
  std::size_t keptTextBytes = 0;
  std::vector<const TorrentInfo*> finished;
  std::vector<const TorrentInfo*> scratch;
  std::unique_ptr<SteppedSort<const TorrentInfo*, ShownLess>> order;
  std::vector<Sighting> sightings;
  std::unique_ptr<TorrentSnapshotBuilder> merged;
  std::size_t k = 0;  // kept records merged so far
  TorrentSnapshot storage;  // memory for the next list
  TorrentSnapshot letGo;    // the generation let go, freed at the end
  std::size_t released = 0;  // bytes of `storage`, then of `letGo`, handed back
  bool storageReleased = false;

  bool step(std::size_t budget);
  std::size_t since_(std::size_t budget);
  std::size_t compare(std::size_t budget);
  bool passUpTo(const TorrentKey* key, std::size_t budget, std::size_t& spent);
  std::size_t announceSome(std::size_t budget);
  std::size_t merge(std::size_t budget);
  void commit();
  std::size_t release(std::size_t budget);
};

bool RefreshCycle::Work::step(std::size_t budget) {
  budget = std::min(budget, SIZE_MAX / 4);  // the sums below never wrap
  std::size_t spent = 0;
  while (spent < budget) {
    switch (phase) {
      case Phase::Start:
        if (!fetched) {
          setRed();
          printText("* Error retrieving list of torrents!\n");
          phase = Phase::Done;
          break;
        }
        now = wallClock();
        since = state.listedAt;
        phase = since ? Phase::Since : Phase::Compare;
        ++spent;
        break;
      case Phase::Since:
        spent += since_(budget - spent);
        break;
      case Phase::Compare:
        spent += compare(budget - spent);
        break;
      case Phase::Order: {
        if (order->step(budget, spent)) {
          order.reset();
          scratch = std::vector<const TorrentInfo*>();
          at = 0;
          phase = Phase::Announce;
        }
        break;
      }
      case Phase::Announce:
        spent += announceSome(budget - spent);
        break;
      case Phase::Sightings: {
        const std::size_t n = std::min(budget - spent, current.torrents().size() - at);
        sightings.insert(sightings.end(), n, Sighting{now, Listing::Held});
        at += n;
        spent += n + 1;
        if (at == current.torrents().size()) phase = Phase::Commit;
        break;
      }
      case Phase::Merge:
        spent += merge(budget - spent);
        break;
      case Phase::MergeSort:
        if (merged->finishStep(budget, spent)) phase = Phase::Commit;
        break;
      case Phase::Commit:
        commit();
        ++spent;
        break;
      case Phase::Release:
        spent += release(budget - spent);
        break;
      case Phase::Done:
        return true;
    }
  }
  return phase == Phase::Done;
}

// The last list not cut, or the last list that held a still-known torrent
// that the last list lacked, when that is earlier: the lists since may
// have been partial views (a WebUI restarting lists nothing at first),
// which hid new torrents as well. A torrent stays known for `keptMissingS`
// at most, so this lags the lists by no more than that.
std::size_t RefreshCycle::Work::since_(std::size_t budget) {
  const std::size_t count = state.previous.torrents().size();
  const std::size_t end = at + std::min(budget, count - at);
  const std::size_t work = end - at + 1;
  for (; at < end; ++at) {
    const Sighting sighting = sightingOf(state, at);
    if (sighting.listing != Listing::Held && stillKnown(sighting, now)) since = std::min(*since, sighting.heldAt);
  }
  if (at == count) {
    at = 0;
    phase = Phase::Compare;
  }
  return work;
}

// Records of the previous list before `key` (all that are left, for none)
// that are still known are kept; false when the budget ran out first.
bool RefreshCycle::Work::passUpTo(const TorrentKey* key, std::size_t budget, std::size_t& spent) {
  const std::vector<TorrentInfo>& before = state.previous.torrents();
  for (; b < before.size() && (key == nullptr || keyOf(before[b]) < *key); ++b) {
    if (spent >= budget) return false;
    spent += recordWork;
    prefetchKey(before, b + prefetchDistance);
    if (stillKnown(sightingOf(state, b), now)) {
      kept.push_back(b);
      keptTextBytes += before[b].name.size() + before[b].label.size() + before[b].hash.size();
    }
  }
  return true;
}

// Both lists are in key order: one walk over each finds every torrent's
// previous record, and the records the list lacks.
std::size_t RefreshCycle::Work::compare(std::size_t budget) {
  const std::vector<TorrentInfo>& before = state.previous.torrents();
  const std::vector<TorrentInfo>& listed = current.torrents();
  std::size_t spent = 0;
  for (; at < listed.size(); ++at) {
    if (spent >= budget) return spent;
    const TorrentInfo& torrent = listed[at];
    const TorrentKey key = keyOf(torrent);
    if (!passUpTo(&key, budget, spent)) return spent;
    spent += recordWork;
    prefetchKey(listed, at + prefetchDistance);
    prefetchKey(before, b + prefetchDistance);
    const TorrentInfo* last = nullptr;
    if (b < before.size() && keyOf(before[b]) == key) {
      if (stillKnown(sightingOf(state, b), now)) last = &before[b];
      ++b;
    }
    if (torrent.progress != 1000) continue;
    if (last != nullptr ? last->progress != 1000 : finishedSince(torrent, since)) finished.push_back(&torrent);
  }
  if (!passUpTo(nullptr, budget, spent)) return spent;
  scratch.resize(finished.size());
  order = std::make_unique<SteppedSort<const TorrentInfo*, ShownLess>>(finished.data(), finished.size(),
                                                                       scratch.data(), ShownLess{});
  phase = Phase::Order;
  return spent + 1;
}

// Each is printed whole and announced as the hub takes it.
std::size_t RefreshCycle::Work::announceSome(std::size_t budget) {
  std::size_t spent = 0;
  for (; at < finished.size() && spent < budget; ++at, spent += announcementWork) {
    const TorrentInfo& torrent = *finished[at];
    const std::string announcement = finishedAnnouncement(torrent);
    printText(displayable(announcement) + "\n");
    announce(finishedAnnouncementForHub(torrent, hubEncoding));
  }
  if (at < finished.size()) return spent;
  finished = std::vector<const TorrentInfo*>();
  at = 0;
  const std::size_t records = current.torrents().size() + kept.size();
  sightings.reserve(records);
  if (kept.empty() && !current.cut()) {
    phase = Phase::Sightings;
    return spent + 1;
  }
  // The merged records own a block of their own: the list's memory is
  // what the next list is built in, the generation before goes.
  TorrentSnapshot room;
  room.reserve(records, current.textBytes() + keptTextBytes);
  merged = std::make_unique<TorrentSnapshotBuilder>(std::move(room));
  phase = Phase::Merge;
  return spent + 1;
}

// The torrents of the list and the kept records of the previous one, in
// key order, both being in it; the list's own held now, the others as
// before, but no longer held.
std::size_t RefreshCycle::Work::merge(std::size_t budget) {
  const std::vector<TorrentInfo>& listed = current.torrents();
  const std::vector<TorrentInfo>& before = state.previous.torrents();
  std::size_t spent = 0;
  while (spent < budget && (at < listed.size() || k < kept.size())) {
    spent += recordWork;
    const bool keptFirst = k < kept.size() && (at == listed.size() || keyOf(before[kept[k]]) < keyOf(listed[at]));
    const TorrentInfo& record = keptFirst ? before[kept[k]] : listed[at];
    if (keptFirst) {
      Sighting sighting = sightingOf(state, kept[k]);
      // Past a cut the list says nothing of a torrent the list before
      // showed: it is still shown. Otherwise the list lacked it.
      if (!current.cut() || sighting.listing == Listing::Missing) {
        sighting.listing = Listing::Missing;
      } else {
        sighting.listing = Listing::PastCut;
      }
      sightings.push_back(sighting);
      ++k;
    } else {
      sightings.push_back({now, Listing::Held});
      ++at;
    }
    const TorrentSnapshotBuilder::Text name = merged->appendText(record.name);
    const TorrentSnapshotBuilder::Text label = merged->appendText(record.label);
    const TorrentSnapshotBuilder::Text hash = merged->appendText(record.hash);
    merged->addRecord(name, label, record.progress, record.completedAt, hash);
  }
  if (at < listed.size() || k < kept.size()) return spent;
  // In key order, one record per key: the snapshot keeps this order.
  merged->startFinish(false);
  phase = Phase::MergeSort;
  return spent + 1;
}

// The state changes here, all at once.
void RefreshCycle::Work::commit() {
  const bool cut = current.cut();
  if (merged == nullptr) {
    // The generation let go hands its memory to the caller, for the next
    // list to be built in.
    std::swap(state.previous, current);
  } else {
    letGo = emptied(std::move(state.previous));
    state.previous = merged->takeFinished();
    merged.reset();
  }
  storage = emptied(std::move(current));
  current = TorrentSnapshot();
  state.sightings = std::move(sightings);
  sightings = std::vector<Sighting>();
  kept = std::vector<std::size_t>();
  if (!cut || !state.listedAt) state.listedAt = now;
  phase = Phase::Release;
}

// The generation let go holds nothing the next list needs: its pages go
// back now, whether the caller builds in it or frees it later. What the
// comparison and a merge freed goes back too: without this the allocator
// would keep it beside the list that stays.
std::size_t RefreshCycle::Work::release(std::size_t budget) {
  const std::size_t bytes = budget > SIZE_MAX / releasedBytesPerUnit ? SIZE_MAX : budget * releasedBytesPerUnit;
  TorrentSnapshot& releasing = storageReleased ? letGo : storage;
  const std::size_t from = released;
  released = releasing.releaseStorage(released, bytes);
  if (released < releasing.storageBytes()) return budget;
  const std::size_t spent = (released - from) / releasedBytesPerUnit + 1;
  released = 0;
  if (!storageReleased) {
    storageReleased = true;
    return std::min(spent, budget);
  }
  letGo = TorrentSnapshot();
  platform::releaseFreeMemory();
  phase = Phase::Done;
  return budget;
}

RefreshCycle::RefreshCycle(RefreshState& state, bool fetched, TorrentSnapshot& list, Announce announce,
                           WallClock wallClock, const TextEncoding& hubEncoding)
    : work_(std::make_unique<Work>(state, fetched, list, std::move(announce), std::move(wallClock),
                                   hubEncoding)) {}

RefreshCycle::~RefreshCycle() = default;

bool RefreshCycle::step(std::size_t budget) { return work_->step(budget); }

TorrentSnapshot RefreshCycle::takeStorage() { return std::move(work_->storage); }

void runRefreshCycle(RefreshState& state, bool fetched, TorrentSnapshot& list,
                     const Announce& announce, const WallClock& wallClock,
                     const TextEncoding& hubEncoding) {
  RefreshCycle cycle(state, fetched, list, announce, wallClock, hubEncoding);
  while (!cycle.step(SIZE_MAX)) {
  }
  if (fetched) list = cycle.takeStorage();
}

}  // namespace corvane
