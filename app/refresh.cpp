#include "app/refresh.h"

namespace corvane {

// The WebUI client is not wired in yet: a refresh finds nothing to announce.
void refreshTorrents(TorrentSnapshot& /*previous*/, HubClient& /*hub*/) {}

}  // namespace corvane
