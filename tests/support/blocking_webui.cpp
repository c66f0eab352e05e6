#include "tests/support/blocking_webui.h"

#include <utility>

#include "webui/http_exchange.h"

namespace corvane::test {

bool httpGet(const WebuiEndpoint& endpoint, const std::string& path, std::string& response,
             const std::string& cookies, const WebuiServices& services) {
  response.clear();
  HttpExchange exchange(endpoint, path, cookies, services);
  pumpUntil(exchange, [&exchange] { return exchange.isDone(); });
  response = exchange.takeResponse();
  return exchange.succeeded();
}

void runUntilIdle(WebuiClient& client) {
  pumpUntil(client, [&client] { return client.isIdle(); });
}

bool fetchTorrentList(WebuiClient& client, TorrentSnapshot& snapshot) {
  bool fetched = false;
  const bool queued = client.queueRefresh([&](bool ok, TorrentSnapshot& list) {
    fetched = ok;
    // Swapped, so that the client builds its next list in what `snapshot`
    // held, as the program's refresh has it do.
    if (ok) std::swap(snapshot, list);
  });
  runUntilIdle(client);
  return queued && fetched;
}

}  // namespace corvane::test
