// A refresh end to end against a stand-in WebUI on 127.0.0.1 serving
// 10,000 and 100,000 torrents: from the token request to the snapshot
// ("* Retrieved list of N torrents."), then the comparison with the list
// before. Timed in the same run, taking turns, beside a raw receive of the
// same two replies (connect, send the same requests, read until the close
// with 64 KiB reads into a buffer sized and touched beforehand), the same
// two exchanges through corvane's HTTP code alone, and the JSON reader alone
// on the same text. Prints the medians, the process CPU (the stand-in's
// sending is in every figure), and the resident memory: the peak of a
// refresh and what stays resident after it, beside the bytes of JSON and
// the snapshot's own size.
//
// Usage: refresh_bench [rounds]   (default 5)

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/refresh.h"
#include "bench/bench_socket.h"
#include "bench/process_memory.h"
#include "bench/standin_webui.h"
#include "json/json_value.h"
#include "platform/cpu_time.h"
#include "platform/memory.h"
#include "platform/socket.h"
#include "platform/tick.h"
#include "tests/support/blocking_socket.h"
#include "tests/support/blocking_webui.h"
#include "webui/http_client.h"
#include "webui/torrent_list.h"
#include "webui/webui_client.h"

namespace corvane {
namespace {

using bench::readUntil;
using bench::sendAll;

constexpr std::uint32_t boundMs = bench::StandInWebui::boundMs;
constexpr std::size_t readBytes = 64 * 1024;

// Pieces of names and labels: escapes the reader resolves and UTF-8 bytes
// above 0x7F that pass through.
const char* const nameWords[] = {
    "Ubuntu",     "Debian.12.iso", "Caf\xc3\xa9",   "M\xc3\xbcnchen", "\\\"Live\\\"",  "Season.01",
    "1080p",      "x264-GROUP",    "back\\\\slash", "FLAC",           "Vol.2",         "Remastered",
    "[2019]",     "Soundtrack",    "Directors.Cut", "WEB-DL",         "\xe6\x9d\xb1\xe4\xba\xac",
};
const char* const labels[] = {"", "Movies", "Music", "Linux ISOs", "S\xc3\xa9ries", "Books"};

// A list reply's JSON: `count` entries of the 27-element form, each name
// made unique by its number.
std::string generateList(int count) {
  std::mt19937 random(12345);
  const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  std::string text =
      R"({"build":30303,"label":[["Movies",2301],["Music",4012],["Linux ISOs",12]],"torrents":[)";
  char buffer[1024];
  for (int i = 0; i < count; ++i) {
    std::string hash;
    for (int h = 0; h < 40; ++h) hash += "0123456789ABCDEF"[pick(16)];
    std::string name;
    const std::uint32_t words = 3 + pick(6);
    for (std::uint32_t w = 0; w < words; ++w) {
      name += nameWords[pick(sizeof nameWords / sizeof nameWords[0])];
      name += '.';
    }
    name += std::to_string(i);
    const unsigned long long size = 1000000ull + (static_cast<unsigned long long>(random()) << 6);
    const std::uint32_t progress = pick(4) == 0 ? 1000 : pick(1001);
    const unsigned long long downloaded = size / 1000 * progress;
    const long long added = 1690000000 + pick(10000000);
    const long long completed = progress == 1000 ? added + pick(100000) : 0;
    std::snprintf(buffer, sizeof buffer,
                  "%s[\"%s\",%u,\"%s\",%llu,%u,%llu,%llu,%u,%u,%u,%d,\"%s\",%u,%u,%u,%u,%u,%d,%llu,"
                  "\"\",\"\",\"%s\",\"\",%lld,%lld,\"\",\"/srv/torrents\"]",
                  i > 0 ? "," : "", hash.c_str(), 136 + pick(100), name.c_str(), size, progress,
                  downloaded, downloaded / (1 + pick(5)), pick(5000), pick(100000), pick(2000000),
                  progress == 1000 ? -1 : static_cast<int>(pick(86400)),
                  labels[pick(sizeof labels / sizeof labels[0])], pick(50), pick(500), pick(20),
                  pick(900), pick(65536), i, size - downloaded,
                  progress == 1000 ? "Seeding" : "Downloading", added, completed);
    text += buffer;
  }
  text += R"(],"torrentc":"1948265012"})";
  return text;
}

// The two exchanges of a refresh with nothing done to the bytes: each reply
// read until the close into `buffer`, sized and touched beforehand, so that
// the figure is the floor: the cost of the bytes' way through the sockets.
// Returns the bytes received.
std::size_t rawReceive(const WebuiEndpoint& endpoint, std::vector<char>& buffer) {
  std::size_t total = 0;
  for (const char* path : {"/gui/token.html", "/gui/?list=1&token=tok"}) {
    platform::Socket socket = test::connectTcp(endpoint.address, endpoint.port);
    if (!socket.isValid() || !sendAll(socket, buildGetRequest(endpoint, path, ""), boundMs)) return 0;
    std::size_t used = 0;
    for (;;) {
      if (buffer.size() - used < readBytes) buffer.resize(used + readBytes);
      const platform::IoResult r = socket.receive(buffer.data() + used, readBytes);
      if (r.status == platform::IoStatus::Done) {
        used += r.count;
      } else if (r.status == platform::IoStatus::WouldBlock) {
        test::waitForSocket(socket, false, 100);
      } else {
        break;
      }
    }
    total += used;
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
void parseAndFree(const std::string& json) {
  JsonObject document;
  if (!document.parse(json)) std::fprintf(stderr, "the list did not parse\n");
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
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

int runCase(int torrents, int rounds) {
  const std::string json = generateList(torrents);
  bench::StandInWebui webui(json);
  const WebuiEndpoint endpoint{"127.0.0.1", webui.port(), "", ""};
  // The status lines go nowhere: the figures are the program's work alone.
  const WebuiServices services{platform::tickCount,
                               StatusOutput{[](bool, bool, bool, bool) {}, [](std::string_view) {}}};
  WebuiClient client(endpoint, services);
  RefreshState state;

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
  if (state.previous.torrents().size() != static_cast<std::size_t>(torrents)) {
    std::fprintf(stderr, "the refresh read %zu torrents, not %d\n", state.previous.torrents().size(),
                 torrents);
    return 1;
  }
  const std::size_t snapshot = state.previous.sizeInBytes();

  std::vector<double> raw, rawCpu, exchange, exchangeCpu, parse, fetch, compare, refreshCpu;
  std::vector<char> buffer(webui.replyBytes() + readBytes);
  for (int round = 0; round < rounds; ++round) {
    const double cpuStart = platform::processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const std::size_t got = rawReceive(endpoint, buffer);
    raw.push_back(msSince(start));
    rawCpu.push_back(platform::processCpuSeconds() - cpuStart);
    if (got != webui.replyBytes()) {
      std::fprintf(stderr, "raw receive got %zu bytes, not %zu\n", got, webui.replyBytes());
      return 1;
    }
    const double exchangeCpuStart = platform::processCpuSeconds();
    const auto exchangeStart = std::chrono::steady_clock::now();
    const std::size_t framed = exchangesOnly(endpoint, services);
    exchange.push_back(msSince(exchangeStart));
    exchangeCpu.push_back(platform::processCpuSeconds() - exchangeCpuStart);
    if (framed != json.size()) {
      std::fprintf(stderr, "the exchanges gave %zu bytes of JSON, not %zu\n", framed, json.size());
      return 1;
    }
    const auto parseStart = std::chrono::steady_clock::now();
    parseAndFree(json);
    parse.push_back(msSince(parseStart));
    const RefreshTimes times = refreshOnce(client, state);
    fetch.push_back(times.fetchMs);
    compare.push_back(times.compareMs);
    refreshCpu.push_back(times.cpuSeconds);
  }

  const double rawMs = median(raw);
  const double fetchMs = median(fetch);
  const double refreshMs = fetchMs + median(compare);
  std::printf("%d torrents, %.2f MB of JSON (%zu bytes received a refresh), medians of %d:\n",
              torrents, static_cast<double>(json.size()) / 1e6, webui.replyBytes(), rounds);
  std::printf("  raw receive            %8.2f ms   CPU %7.2f ms\n", rawMs, median(rawCpu) * 1000);
  std::printf("  the two exchanges      %8.2f ms   CPU %7.2f ms   (%.2fx raw)\n", median(exchange),
              median(exchangeCpu) * 1000, median(exchange) / rawMs);
  std::printf("  JSON parse and free    %8.2f ms   (the reader alone, on the same text)\n",
              median(parse));
  std::printf("  request to snapshot    %8.2f ms   (%.2fx raw)\n", fetchMs, fetchMs / rawMs);
  std::printf("  compare and keep       %8.2f ms\n", median(compare));
  std::printf("  whole refresh          %8.2f ms   CPU %7.2f ms   (%.2fx raw)\n", refreshMs,
              median(refreshCpu) * 1000, refreshMs / rawMs);
  std::printf("  snapshot's own size    %8.2f MiB\n", mib(snapshot));
  if (before && after && peakReset) {
    const std::size_t peak = after->peakBytes - before->currentBytes;
    const std::size_t kept =
        after->currentBytes > before->currentBytes ? after->currentBytes - before->currentBytes : 0;
    std::printf("  peak resident growth   %8.2f MiB   (%.2f bytes per byte of JSON)\n", mib(peak),
                static_cast<double>(peak) / static_cast<double>(json.size()));
    std::printf("  kept resident growth   %8.2f MiB   (%.2fx the snapshot)\n", mib(kept),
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
  for (const int torrents : {10000, 100000}) {
    if (corvane::runCase(torrents, rounds) != 0) return 1;
  }
  return 0;
}
