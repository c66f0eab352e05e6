#include "app/refresh.h"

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

// A torrent absent from the previous list is news only when the WebUI dates
// its completion after that list was taken; without a date (short entries)
// or without a previous list it is never announced.
bool finishedSince(const TorrentInfo& torrent, const std::optional<std::int64_t>& listedAt) {
  if (!listedAt || !torrent.completedAt) return false;
  const double completedAt = *torrent.completedAt;
  return completedAt > 0 && completedAt >= static_cast<double>(*listedAt - completionClockSkewS);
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

std::string finishedAnnouncementForHub(const TorrentInfo& torrent) {
  // The frame of `announcementStart` around the label, which may be long
  // too: the name is shortened first, then the label.
  return fitToWire("\"[", torrent.label, "] ", torrent.name, announcementEnd, maxChatTextBytes);
}

namespace {

// The cycle but for handing memory back; its lists are gone when it returns.
void compareAndKeep(RefreshState& state, bool fetched, TorrentSnapshot& list,
                    const Announce& announce, const WallClock& wallClock) {
  if (!fetched) {
    setRed();
    printText("* Error retrieving list of torrents!\n");
    return;
  }
  // Taken over, so that a cut list is gone too before its memory is handed
  // back.
  TorrentSnapshot current = std::move(list);
  const std::int64_t listedAt = wallClock();
  // Both lists are in name order: one walk over each finds every torrent's
  // previous record.
  const std::vector<TorrentInfo>& before = state.previous.torrents();
  auto previous = before.begin();
  for (const TorrentInfo& torrent : current.torrents()) {
    while (previous != before.end() && previous->name < torrent.name) ++previous;
    if (torrent.progress != 1000) continue;
    if (previous == before.end() || previous->name != torrent.name) {
      if (!finishedSince(torrent, state.listedAt)) continue;
    } else if (previous->progress == 1000) {
      continue;
    }
    const std::string announcement = finishedAnnouncement(torrent);
    printText(displayable(announcement) + "\n");
    announce(finishedAnnouncementForHub(torrent));
  }
  if (current.cut()) {
    state.previous = overlay(state.previous, current);
    if (!state.listedAt) state.listedAt = listedAt;
    return;
  }
  state.previous = std::move(current);
  state.listedAt = listedAt;
}

}  // namespace

void runRefreshCycle(RefreshState& state, bool fetched, TorrentSnapshot& list,
                     const Announce& announce, const WallClock& wallClock) {
  compareAndKeep(state, fetched, list, announce, wallClock);
  // The reply, its document and the old list are gone by now: without this
  // the allocator would keep their memory, many times the list's own size.
  platform::releaseFreeMemory();
}

}  // namespace corvane
