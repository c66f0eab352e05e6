#include "app/refresh.h"

#include <utility>

#include "app/console.h"
#include "webui/webui_client.h"

namespace corvane {

std::string finishedAnnouncement(const TorrentInfo& torrent) {
  return "\"[" + torrent.label + "] " + torrent.name + "\" has finished downloading.";
}

void runRefreshCycle(TorrentSnapshot& previous, const FetchTorrents& fetch, const Announce& announce) {
  TorrentSnapshot current;
  if (!fetch(current)) {
    setConsoleColour(true, false, false, false);
    printText("* Error retrieving list of torrents!\n");
    return;
  }
  for (const auto& [name, torrent] : current) {
    if (torrent.progress != 1000) continue;
    const auto before = previous.find(name);
    // A torrent new to the list is never announced, whatever its progress.
    if (before == previous.end() || before->second.progress == 1000) continue;
    const std::string announcement = finishedAnnouncement(torrent);
    printText(displayable(announcement) + "\n");
    announce(announcement);
  }
  previous = std::move(current);
}

void refreshTorrents(TorrentSnapshot& previous, const Announce& announce) {
  runRefreshCycle(
      previous, [](TorrentSnapshot& snapshot) { return fetchTorrentList(snapshot); }, announce);
}

}  // namespace corvane
