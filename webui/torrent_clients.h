#pragma once
// The torrent clients corvane speaks to, and the one place that makes the
// client for each: the uTorrent WebUI, qBittorrent's Web API and
// Transmission's RPC, all behind `WebuiQueue`.

#include <memory>
#include <string_view>

#include "webui/http_client.h"
#include "webui/webui_client.h"
#include "webui/webui_services.h"

namespace corvane {

enum class TorrentApiKind { UTorrent, Qbittorrent, Transmission };

// The client's name as the configuration, the lines and the answers write
// it: "uTorrent", "qBittorrent", "Transmission".
std::string_view torrentClientName(TorrentApiKind kind);

// The kind whose name (`torrentClientName`) is `text`, ignoring ASCII
// letter case. False, and `kind` unchanged, for any other text.
bool parseTorrentApiKind(std::string_view text, TorrentApiKind& kind);

// The operations against the client of `kind` at `endpoint`; `services` as
// `WebuiServices` says.
std::unique_ptr<WebuiQueue> makeTorrentClient(TorrentApiKind kind, WebuiEndpoint endpoint,
                                              WebuiServices services = systemWebuiServices());

}  // namespace corvane
