/*
 * Maps a kind of torrent client to its name, a name back to its kind, and a kind to the queue that
 * talks to it. Two kinds share `ApiClient`, each handing it the API object that makes its
 * decisions; uTorrent gets `WebuiClient`.
 */
#include "webui/torrent_clients.h"

#include <utility>

#include "util/ascii_case.h"
#include "webui/api_client.h"
#include "webui/qbittorrent_api.h"
#include "webui/transmission_api.h"

namespace corvane {

std::string_view torrentClientName(TorrentApiKind kind) {
  switch (kind) {
    case TorrentApiKind::Qbittorrent:
      return "qBittorrent";
    case TorrentApiKind::Transmission:
      return "Transmission";
    case TorrentApiKind::UTorrent:
      break;
  }
  return "uTorrent";
}

bool parseTorrentApiKind(std::string_view text, TorrentApiKind& kind) {
  // A new kind must be listed here too, or its name is not recognised. `kind` is left untouched
  // when nothing matches.
  for (const TorrentApiKind candidate :
       {TorrentApiKind::UTorrent, TorrentApiKind::Qbittorrent, TorrentApiKind::Transmission}) {
    if (equalsIgnoringAsciiCase(text, torrentClientName(candidate))) {
      kind = candidate;
      return true;
    }
  }
  return false;
}

std::unique_ptr<WebuiQueue> makeTorrentClient(TorrentApiKind kind, WebuiEndpoint endpoint,
                                              WebuiServices services) {
  switch (kind) {
    case TorrentApiKind::Qbittorrent:
      return std::make_unique<ApiClient>(std::make_unique<QbittorrentApi>(), std::move(endpoint),
                                         std::move(services));
    case TorrentApiKind::Transmission:
      return std::make_unique<ApiClient>(std::make_unique<TransmissionApi>(), std::move(endpoint),
                                         std::move(services));
    // Breaks to the return after the switch, so a value outside the enumerators would get this
    // client too.
    case TorrentApiKind::UTorrent:
      break;
  }
  return std::make_unique<WebuiClient>(std::move(endpoint), std::move(services));
}

}  // namespace corvane
