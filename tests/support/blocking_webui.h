#pragma once
// Waiting forms of the WebUI client's work, for the tests and the
// benchmarks: one HTTP exchange, one refresh, or everything queued, each run
// to its end before it returns. The program's loop never waits for them; it
// moves them on beside the hub. These pump the same non-blocking code and
// sleep in between on what it waits for.

#include <cstdint>
#include <string>

#include "net/wait_set.h"
#include "webui/http_client.h"
#include "webui/torrent_snapshot.h"
#include "webui/webui_client.h"
#include "webui/webui_services.h"

namespace corvane::test {

// Longest single wait between two pumps. Waits end early when bytes or the
// close arrive; the cap only makes the work look at its clock again (it
// may be a test's clock that jumps).
inline constexpr std::uint32_t maxPumpWaitMs = 100;

// Pumps `work` (an exchange, a WebUI client, or anything else with `pump`
// and `addWaits`) until `finished()` holds, sleeping between pumps on what
// it waits for, at most `maxPumpWaitMs` at a time. Blocks for as long as
// the work takes: its own bounds are the only ones.
template <typename Work, typename Finished>
void pumpUntil(Work& work, Finished finished) {
  work.pump();
  while (!finished()) {
    WaitSet set(maxPumpWaitMs);
    work.addWaits(set);
    set.wait();
    work.pump();
  }
}

// One whole `HttpExchange`, waited for: connects to `endpoint`, sends the
// request of `buildGetRequest`, and collects the reply into `response`
// (emptied first) as `HttpExchange::takeResponse` gives it. True as
// `HttpExchange::succeeded`; the status lines are those of
// `HttpExchange::pump`. Blocks for the connect (at most
// `TcpConnection::connectTimeoutMs`) plus a little over `httpTimeLimitMs`
// by `services.clock`.
bool httpGet(const WebuiEndpoint& endpoint, const std::string& path, std::string& response,
             const std::string& cookies, const WebuiServices& services);

// Runs every operation queued on `client` to its end.
void runUntilIdle(WebuiClient& client);

// A refresh (`WebuiClient::queueRefresh`), waited for together with every
// operation queued before it. True when the list was fetched; `snapshot` is
// set only then. False when a refresh was queued already: nothing more is
// queued then, and the wait is for what was.
bool fetchTorrentList(WebuiClient& client, TorrentSnapshot& snapshot);

}  // namespace corvane::test
