#include "app/refresh.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>
#include <vector>

#include "hub/fit_to_wire.h"
#include "hub/hub_limits.h"
#include "platform/memory.h"
#include "util/console.h"
#include "util/format.h"

namespace corvane {
namespace {

// A torrent new in the list is news only when the WebUI dates its
// completion after `since` (see `newsSince`); without a date (short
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

// The time news of a torrent new in the list is dated against: the last
// list not cut, or the last list that held a still-known torrent that the
// last list lacked, when that is earlier: the lists since may have been
// partial views (a WebUI restarting lists nothing at first), which hid new
// torrents as well. A torrent stays known for `keptMissingS` at most, so
// this lags the lists by no more than that.
std::optional<std::int64_t> newsSince(const RefreshState& state, std::int64_t now) {
  std::optional<std::int64_t> since = state.listedAt;
  if (!since) return since;
  for (std::size_t i = 0; i < state.previous.torrents().size(); ++i) {
    const Sighting sighting = sightingOf(state, i);
    if (sighting.listing != Listing::Held && stillKnown(sighting, now)) {
      since = std::min(*since, sighting.heldAt);
    }
  }
  return since;
}

// The torrents of `current` and the records of `state.previous` at the
// indices `kept` (which the list lacks), in key order, both being in it;
// `sightings` gets how the lists saw each: the list's own held `now`, the
// others as before, but no longer held.
TorrentSnapshot keptTogether(const TorrentSnapshot& current, const RefreshState& state,
                             const std::vector<std::size_t>& kept, std::int64_t now,
                             std::vector<Sighting>& sightings) {
  const std::vector<TorrentInfo>& listed = current.torrents();
  const std::vector<TorrentInfo>& before = state.previous.torrents();
  std::vector<TorrentInfo> merged;
  merged.reserve(listed.size() + kept.size());
  sightings.reserve(listed.size() + kept.size());
  auto k = kept.begin();
  const auto keepUpTo = [&](const TorrentInfo* next) {
    for (; k != kept.end() && (next == nullptr || keyOf(before[*k]) < keyOf(*next)); ++k) {
      Sighting sighting = sightingOf(state, *k);
      // Past a cut the list says nothing of a torrent the list before
      // showed: it is still shown. Otherwise the list lacked it.
      if (!current.cut() || sighting.listing == Listing::Missing) {
        sighting.listing = Listing::Missing;
      } else {
        sighting.listing = Listing::PastCut;
      }
      merged.push_back(before[*k]);
      sightings.push_back(sighting);
    }
  };
  for (const TorrentInfo& torrent : listed) {
    keepUpTo(&torrent);
    merged.push_back(torrent);
    sightings.push_back({now, Listing::Held});
  }
  keepUpTo(nullptr);
  // In key order, one record per key: the snapshot keeps this order.
  return TorrentSnapshot(std::move(merged), false);
}

// The cycle but for handing memory back; its lists are gone when it returns.
void compareAndKeep(RefreshState& state, bool fetched, TorrentSnapshot& list,
                    const Announce& announce, const WallClock& wallClock,
                    const TextEncoding& hubEncoding) {
  if (!fetched) {
    setRed();
    printText("* Error retrieving list of torrents!\n");
    return;
  }
  // Taken over; what goes back in `list` is memory for the next list.
  TorrentSnapshot current = std::move(list);
  const std::int64_t now = wallClock();
  const std::optional<std::int64_t> since = newsSince(state, now);
  // Both lists are in key order: one walk over each finds every torrent's
  // previous record, and the records the list lacks.
  const std::vector<TorrentInfo>& before = state.previous.torrents();
  std::vector<std::size_t> kept;  // records of `before` the list lacks, still known
  std::vector<const TorrentInfo*> finished;
  std::size_t b = 0;
  const auto passUpTo = [&](const TorrentKey* key) {
    for (; b < before.size() && (key == nullptr || keyOf(before[b]) < *key); ++b) {
      if (stillKnown(sightingOf(state, b), now)) kept.push_back(b);
    }
  };
  for (const TorrentInfo& torrent : current.torrents()) {
    const TorrentKey key = keyOf(torrent);
    passUpTo(&key);
    const TorrentInfo* last = nullptr;
    if (b < before.size() && keyOf(before[b]) == key) {
      if (stillKnown(sightingOf(state, b), now)) last = &before[b];
      ++b;
    }
    if (torrent.progress != 1000) continue;
    if (last != nullptr ? last->progress != 1000 : finishedSince(torrent, since)) {
      finished.push_back(&torrent);
    }
  }
  passUpTo(nullptr);
  std::sort(finished.begin(), finished.end(),
            [](const TorrentInfo* a, const TorrentInfo* b) { return shownBefore(*a, *b); });
  for (const TorrentInfo* torrent : finished) {
    const std::string announcement = finishedAnnouncement(*torrent);
    printText(displayable(announcement) + "\n");
    announce(finishedAnnouncementForHub(*torrent, hubEncoding));
  }
  const bool cut = current.cut();
  std::vector<Sighting> sightings;
  if (kept.empty() && !cut) {
    sightings.assign(current.torrents().size(), Sighting{now, Listing::Held});
    // The generation let go hands its memory to the caller, for the next
    // list to be built in.
    std::swap(state.previous, current);
  } else {
    TorrentSnapshot merged = keptTogether(current, state, kept, now, sightings);
    // The merged records own a block of their own: the list's memory is
    // what the next list is built in, the generation before goes.
    state.previous = std::move(merged);
  }
  list = std::move(current);
  state.sightings = std::move(sightings);
  if (!cut || !state.listedAt) state.listedAt = now;
}

}  // namespace

void runRefreshCycle(RefreshState& state, bool fetched, TorrentSnapshot& list,
                     const Announce& announce, const WallClock& wallClock,
                     const TextEncoding& hubEncoding) {
  compareAndKeep(state, fetched, list, announce, wallClock, hubEncoding);
  // The generation let go holds nothing the next list needs: its pages go
  // back now, whether the caller builds in it or frees it later. What the
  // comparison and a merge freed goes back too: without this the allocator
  // would keep it beside the list that stays.
  list.clearKeepingStorage();
  platform::releaseFreeMemory();
}

}  // namespace corvane
