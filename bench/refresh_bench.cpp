// A refresh end to end against a stand-in WebUI on 127.0.0.1 serving
// 10,000, 100,000 and 500,000 torrents: from the token request to the
// snapshot ("* Retrieved list of N torrents."), then the comparison with the
// list before. Timed in the same run, taking turns, beside a raw receive of
// the same two replies as the program receives them (connect, send the
// same requests, read until the close with 64 KiB reads appended to a
// reply text reserved at the reply's size), once into memory kept from
// round to round (the floor) and once into memory freshly taken from the
// system each round, as the program's replies are; beside them the same two exchanges
// through corvane's HTTP code alone, and the JSON reader alone on the same
// text. Prints the medians, the median over the rounds of a whole refresh
// against each raw receive of the same round, the process CPU (the
// stand-in's sending is in every figure), and the resident memory: the
// peak of a refresh and what stays resident after it, beside the bytes of
// JSON and the snapshot's own size.
//
// Usage: refresh_bench [rounds]   (default 5)

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/refresh.h"
#include "bench/bench_socket.h"
#include "bench/process_memory.h"
#include "bench/sample_figures.h"
#include "bench/standin_webui.h"
#include "bench/torrent_list_json.h"
#include "json/json_value.h"
#include "platform/cpu_time.h"
#include "platform/memory.h"
#include "platform/socket.h"
#include "platform/tick.h"
#include "tests/support/blocking_socket.h"
#include "tests/support/blocking_webui.h"
#include "webui/http_client.h"
#include "webui/torrent_list.h"
#include "webui/torrent_snapshot.h"
#include "webui/webui_client.h"

namespace corvane {
namespace {

using bench::sendAll;

constexpr std::uint32_t boundMs = bench::StandInWebui::boundMs;
constexpr std::size_t readBytes = 64 * 1024;

// The two exchanges of a refresh with nothing done to the bytes, as the
// program receives them: for each path a connection and the request, then
// 64 KiB reads into `readBuffer` until the close, each appended to `reply`
// (emptied first and reserved at `replyBytes`, the size a reply announces).
// Returns the bytes received in all.
std::size_t rawReceive(const WebuiEndpoint& endpoint, std::size_t replyBytes, std::string& reply,
                       std::vector<char>& readBuffer) {
  readBuffer.resize(readBytes);
  std::size_t total = 0;
  for (const char* path : {"/gui/token.html", "/gui/?list=1&token=tok"}) {
    platform::Socket socket = test::connectTcp(endpoint.address, endpoint.port);
    if (!socket.isValid() || !sendAll(socket, buildGetRequest(endpoint, path, ""), boundMs)) return 0;
    reply.clear();
    reply.reserve(replyBytes);
    for (;;) {
      const platform::IoResult r = socket.receive(readBuffer.data(), readBuffer.size());
      if (r.status == platform::IoStatus::Done) {
        reply.append(readBuffer.data(), r.count);
      } else if (r.status == platform::IoStatus::WouldBlock) {
        test::waitForSocket(socket, false, 100);
      } else {
        break;
      }
    }
    total += reply.size();
  }
  return total;
}

// The two exchanges of a refresh through corvane's HTTP code, the replies
// framed and collected but not read: the token page, then the list.
// Returns the bytes of JSON text in the list reply.
std::size_t exchangesOnly(const WebuiEndpoint& endpoint, const WebuiServices& services) {
  std::string reply;
  if (!test::httpGet(endpoint, "/gui/token.html", reply, "", services)) return 0;
  if (!test::httpGet(endpoint, "/gui/?list=1&token=tok", reply, "", services)) return 0;
  return jsonTextOf(reply).size();
}

// The JSON reader alone on the list's text: parse, then free the document.
// True when it parsed.
bool parseAndFree(const std::string& json) {
  JsonObject document;
  return document.parse(json);
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

struct RefreshTimes {
  double fetchMs = 0;    // request to snapshot
  double compareMs = 0;  // the comparison with the previous list and keeping the new one
  double cpuSeconds = 0;
};

// One refresh as the program runs it, waited for.
RefreshTimes refreshOnce(WebuiClient& client, RefreshState& state) {
  RefreshTimes times;
  const double cpuStart = platform::processCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  TorrentSnapshot list;
  const bool fetched = test::fetchTorrentList(client, list);
  times.fetchMs = msSince(start);
  const auto compareStart = std::chrono::steady_clock::now();
  runRefreshCycle(state, fetched, list, [](const std::string&) {}, systemWallClock);
  times.compareMs = msSince(compareStart);
  times.cpuSeconds = platform::processCpuSeconds() - cpuStart;
  return times;
}

void printMs(const char* what, const std::vector<double>& ms, const std::vector<double>& cpuSeconds,
             const char* note = "") {
  std::printf("  %-30s %9.2f ms   CPU %8.2f ms%s%s\n", what, bench::median(ms), bench::median(cpuSeconds) * 1000,
              *note != '\0' ? "   " : "", note);
}

// The median over the rounds of `part` against `whole`, round by round.
double medianRatio(const std::vector<double>& part, const std::vector<double>& whole) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < part.size() && i < whole.size(); ++i) ratios.push_back(part[i] / whole[i]);
  return bench::median(ratios);
}

// Times `work()` into `ms` and its process CPU into `cpu`; returns what it
// returned.
template <typename Work>
auto timed(std::vector<double>& ms, std::vector<double>& cpu, Work work) {
  const double cpuStart = platform::processCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const auto result = work();
  ms.push_back(msSince(start));
  cpu.push_back(platform::processCpuSeconds() - cpuStart);
  return result;
}

int runCase(int torrents, int rounds) {
  const std::string json = bench::torrentListJson(torrents, bench::EntryForm::Long);
  bench::StandInWebui webui(json);
  const WebuiEndpoint endpoint{"127.0.0.1", webui.port(), "", ""};
  // The status lines go nowhere: the figures are the program's work alone.
  const WebuiServices services{platform::tickCount,
                               StatusOutput{[](bool, bool, bool, bool) {}, [](std::string_view) {}}};
  WebuiClient client(endpoint, services);
  RefreshState state;
  std::printf("%d torrents, %.2f MB of JSON (%zu bytes received a refresh), medians of %d:\n", torrents,
              static_cast<double>(json.size()) / 1e6, webui.replyBytes(), rounds);

  // Memory first, before the raw receives have grown the heap: the peak
  // over three refreshes, each replacing the list before, and what stays
  // resident after the third, counted from what is resident before the
  // first with nothing free kept by the allocator (building the list above
  // left some).
  platform::releaseFreeMemory();
  const std::optional<bench::ResidentMemory> before = bench::residentMemory();
  const bool peakReset = bench::resetPeak();
  for (int i = 0; i < 3; ++i) refreshOnce(client, state);
  const std::optional<bench::ResidentMemory> after = bench::residentMemory();
  const bool refreshes = state.previous.torrents().size() == static_cast<std::size_t>(torrents);
  if (!refreshes) {
    std::printf("  the refresh read %zu torrents, not %d (where a reply is held whole, one over %zu MiB is refused):\n"
                "  only the raw receives are timed\n",
                state.previous.torrents().size(), torrents, httpMaxReplyBytes >> 20);
  }
  const std::size_t snapshot = state.previous.sizeInBytes();
  // What the records and their texts take, whatever room the snapshot
  // holds beyond them: the same measure whichever way the list was built.
  std::size_t contents = state.previous.torrents().size() * sizeof(TorrentInfo);
  for (const TorrentInfo& torrent : state.previous.torrents()) {
    contents += torrent.name.size() + torrent.label.size() + torrent.hash.size();
  }

  std::vector<double> rawReused, rawReusedCpu, rawFresh, rawFreshCpu, exchange, exchangeCpu, parse, parseCpu;
  std::vector<double> fetch, compare, whole, refreshCpu;
  // Replies held whole (the exchanges alone) are bounded.
  const bool heldFits = webui.replyBytes() <= httpMaxReplyBytes;
  // The reused receive's memory, touched once before the rounds.
  std::string keptReply;
  std::vector<char> keptBuffer;
  rawReceive(endpoint, webui.replyBytes(), keptReply, keptBuffer);
  for (int round = 0; round < rounds; ++round) {
    const std::size_t reused = timed(rawReused, rawReusedCpu, [&] {
      return rawReceive(endpoint, webui.replyBytes(), keptReply, keptBuffer);
    });
    // The fresh receive's memory comes from the system: nothing the
    // allocator keeps free is there to be taken.
    platform::releaseFreeMemory();
    const std::size_t fresh = timed(rawFresh, rawFreshCpu, [&] {
      std::string reply;
      std::vector<char> readBuffer;
      return rawReceive(endpoint, webui.replyBytes(), reply, readBuffer);
    });
    if (reused != webui.replyBytes() || fresh != webui.replyBytes()) {
      std::fprintf(stderr, "raw receive got %zu and %zu bytes, not %zu\n", reused, fresh, webui.replyBytes());
      return 1;
    }
    if (!refreshes) continue;
    const std::size_t framed =
        heldFits ? timed(exchange, exchangeCpu, [&] { return exchangesOnly(endpoint, services); }) : json.size();
    if (framed != json.size()) {
      std::fprintf(stderr, "the exchanges gave %zu bytes of JSON, not %zu\n", framed, json.size());
      return 1;
    }
    if (!timed(parse, parseCpu, [&] { return parseAndFree(json); })) {
      std::fprintf(stderr, "the list did not parse\n");
      return 1;
    }
    const RefreshTimes times = refreshOnce(client, state);
    fetch.push_back(times.fetchMs);
    compare.push_back(times.compareMs);
    whole.push_back(times.fetchMs + times.compareMs);
    refreshCpu.push_back(times.cpuSeconds);
  }

  printMs("raw receive, reused memory", rawReused, rawReusedCpu, "(the floor)");
  printMs("raw receive, fresh memory", rawFresh, rawFreshCpu, "(as the program receives)");
  if (!refreshes) return 0;
  if (heldFits) {
    char note[96];
    std::snprintf(note, sizeof note, "(%.2fx raw reused)", medianRatio(exchange, rawReused));
    printMs("the two exchanges", exchange, exchangeCpu, note);
  } else {
    std::printf("  %-30s not timed: a reply held whole is bounded at %zu MiB\n", "the two exchanges",
                httpMaxReplyBytes >> 20);
  }
  printMs("JSON parse and free", parse, parseCpu, "(the reader alone, on the same text)");
  std::printf("  %-30s %9.2f ms\n", "request to snapshot", bench::median(fetch));
  std::printf("  %-30s %9.2f ms\n", "compare and keep", bench::median(compare));
  printMs("whole refresh", whole, refreshCpu);
  std::printf("  %-30s %9.2fx raw reused   %.2fx raw fresh   (medians of the rounds' ratios)\n",
              "whole refresh / raw receive", medianRatio(whole, rawReused), medianRatio(whole, rawFresh));
  std::printf("  %-30s %9.2f MiB   (its records and texts: %.2f MiB)\n", "snapshot's own size", mib(snapshot),
              mib(contents));
  if (before && after && peakReset) {
    const std::size_t peak = after->peakBytes - before->currentBytes;
    const std::size_t kept =
        after->currentBytes > before->currentBytes ? after->currentBytes - before->currentBytes : 0;
    std::printf("  %-30s %9.2f MiB   %.2fx the snapshot (%.2fx its records and texts), %.2f bytes per byte of JSON\n",
                "peak resident growth", mib(peak), static_cast<double>(peak) / static_cast<double>(snapshot),
                static_cast<double>(peak) / static_cast<double>(contents),
                static_cast<double>(peak) / static_cast<double>(json.size()));
    std::printf("  %-30s %9.2f MiB   %.2fx the snapshot\n", "kept resident growth", mib(kept),
                static_cast<double>(kept) / static_cast<double>(snapshot));
  } else {
    std::printf("  resident memory: not reported on this system\n");
  }
  return 0;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  for (const int torrents : {10000, 100000, 500000}) {
    if (corvane::runCase(torrents, rounds) != 0) return 1;
  }
  return 0;
}
