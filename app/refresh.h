#pragma once
// The refresh cycle: fetch the torrent list, announce what has just finished.

#include <functional>
#include <string>

#include "webui/torrent_snapshot.h"

namespace corvane {

// Fills an empty snapshot with the current torrent list; false on failure
// (having printed why).
using FetchTorrents = std::function<bool(TorrentSnapshot&)>;
// Hands one announcement on towards the hub's main chat.
using Announce = std::function<void(const std::string&)>;

// The announcement for a torrent that has just finished.
std::string finishedAnnouncement(const TorrentInfo& torrent);

// One refresh cycle: fetches a new list; on failure prints
// "* Error retrieving list of torrents!" in red and leaves `previous` as it
// was. Otherwise every torrent at exactly 1000 per mille that `previous`
// holds below 1000 is printed and announced, in ascending name order, and
// `previous` becomes a copy of the new list.
void runRefreshCycle(TorrentSnapshot& previous, const FetchTorrents& fetch, const Announce& announce);

// The cycle against the WebUI of `globalSettings`, handing each announcement
// to `announce`. Blocks for the WebUI exchanges.
void refreshTorrents(TorrentSnapshot& previous, const Announce& announce);

}  // namespace corvane
