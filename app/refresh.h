#pragma once
// The refresh cycle: fetch the torrent list, announce what has just finished.

#include "hub/hub_client.h"
#include "webui/torrent_snapshot.h"

namespace corvane {

// Runs one refresh cycle against the WebUI of `globalSettings`, comparing
// with `previous` and replacing it after a successful fetch; announcements
// go to the hub's main chat through `hub`. Blocks for the WebUI exchanges.
void refreshTorrents(TorrentSnapshot& previous, HubClient& hub);

}  // namespace corvane
