// A refresh end to end against a stand-in qBittorrent Web API and a
// stand-in Transmission RPC on 127.0.0.1, each serving 10,000 torrents
// over one kept connection: from the request (the login or the 409
// handshake, the first time) to the snapshot ("* Retrieved list of N
// torrents."), then the comparison with the list before. Prints the
// medians of the wall time and the process CPU (the stand-in's sending is
// in every figure), the bytes of each list reply, the snapshot's size, and
// the resident memory a refresh peaks at and leaves.
//
// Usage: api_refresh_bench [rounds]   (default 5)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/refresh.h"
#include "bench/process_memory.h"
#include "bench/standin_webui.h"
#include "platform/cpu_time.h"
#include "platform/memory.h"
#include "tests/support/blocking_webui.h"
#include "webui/api_client.h"
#include "webui/qbittorrent_api.h"
#include "webui/transmission_api.h"

namespace corvane {
namespace {

const char* const nameWords[] = {
    "Ubuntu", "Debian.12.iso", "Caf\xc3\xa9", "\\u00eb\\u2013", "\\\"Live\\\"", "Season.01",
    "1080p",  "x264-GROUP",    "FLAC",        "Vol.2",          "[2019]",       "\xe6\x9d\xb1",
};
const char* const labels[] = {"", "Movies", "Music", "Linux ISOs", "S\xc3\xa9ries", "Books"};

struct Generated {
  std::string hash, name, label;
  double progress;
  long long added, completed;
};

std::vector<Generated> generateTorrents(int count) {
  std::mt19937 random(12345);
  const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  std::vector<Generated> torrents;
  for (int i = 0; i < count; ++i) {
    Generated t;
    for (int h = 0; h < 40; ++h) t.hash += "0123456789abcdef"[pick(16)];
    const std::uint32_t words = 3 + pick(6);
    for (std::uint32_t w = 0; w < words; ++w) {
      t.name += nameWords[pick(sizeof nameWords / sizeof nameWords[0])];
      t.name += '.';
    }
    t.name += std::to_string(i);
    t.label = labels[pick(sizeof labels / sizeof labels[0])];
    t.progress = pick(4) == 0 ? 1.0 : pick(1000000) / 1000000.0;
    t.added = 1690000000 + pick(10000000);
    t.completed = t.progress == 1.0 ? t.added + pick(100000) : 0;
    torrents.push_back(t);
  }
  return torrents;
}

// qBittorrent 4.5's torrents/info: every member it sends, in its order.
std::string qbittorrentList(const std::vector<Generated>& torrents) {
  std::string text = "[";
  char buffer[4096];
  for (std::size_t i = 0; i < torrents.size(); ++i) {
    const Generated& t = torrents[i];
    std::snprintf(
        buffer, sizeof buffer,
        "%s{\"added_on\":%lld,\"amount_left\":0,\"auto_tmm\":false,\"availability\":-1,"
        "\"category\":\"%s\",\"completed\":262144,\"completion_on\":%lld,"
        "\"content_path\":\"/srv/downloads/%s\",\"dl_limit\":0,\"dlspeed\":0,\"download_path\":\"\","
        "\"downloaded\":262144,\"downloaded_session\":0,\"eta\":8640000,\"f_l_piece_prio\":false,"
        "\"force_start\":false,\"hash\":\"%s\",\"infohash_v1\":\"%s\",\"infohash_v2\":\"\","
        "\"last_activity\":%lld,\"magnet_uri\":\"magnet:?xt=urn:btih:%s\",\"max_ratio\":-1,"
        "\"max_seeding_time\":-1,\"name\":\"%s\",\"num_complete\":0,\"num_incomplete\":0,"
        "\"num_leechs\":0,\"num_seeds\":0,\"priority\":0,\"progress\":%.17g,\"ratio\":0,"
        "\"ratio_limit\":-2,\"save_path\":\"/srv/downloads/\",\"seeding_time\":0,"
        "\"seeding_time_limit\":-2,\"seen_complete\":%lld,\"seq_dl\":false,\"size\":262144,"
        "\"state\":\"stalledUP\",\"super_seeding\":false,\"tags\":\"\",\"time_active\":1,"
        "\"total_size\":262144,\"tracker\":\"\",\"trackers_count\":0,\"up_limit\":0,"
        "\"uploaded\":0,\"uploaded_session\":0,\"upspeed\":0}",
        i > 0 ? "," : "", t.added, t.label.c_str(), t.completed, t.name.c_str(), t.hash.c_str(),
        t.hash.c_str(), t.added, t.hash.c_str(), t.name.c_str(), t.progress, t.completed);
    text += buffer;
  }
  return text + "]";
}

// Transmission's torrent-get with the fields corvane asks for: only those.
std::string transmissionList(const std::vector<Generated>& torrents) {
  std::string text = "{\"arguments\":{\"torrents\":[";
  char buffer[2048];
  for (std::size_t i = 0; i < torrents.size(); ++i) {
    const Generated& t = torrents[i];
    const std::string labelList = t.label.empty() ? "[]" : "[\"" + t.label + "\"]";
    std::snprintf(buffer, sizeof buffer,
                  "%s{\"doneDate\":%lld,\"hashString\":\"%s\",\"labels\":%s,\"name\":\"%s\","
                  "\"percentDone\":%.4g}",
                  i > 0 ? "," : "", t.completed, t.hash.c_str(), labelList.c_str(), t.name.c_str(),
                  t.progress);
    text += buffer;
  }
  return text + "]},\"result\":\"success\"}";
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int runCase(const char* what, bench::StandInApi::Kind kind, std::unique_ptr<TorrentApi> api,
            const std::string& body, int torrents, int rounds) {
  bench::StandInApi server(kind, body);
  const WebuiEndpoint endpoint{"127.0.0.1", server.port(), "admin", "secret"};
  const WebuiServices services{platform::tickCount,
                               StatusOutput{[](bool, bool, bool, bool) {}, [](std::string_view) {}}};
  ApiClient client(std::move(api), endpoint, services);
  RefreshState state;
  const auto refresh = [&](double& cpu) {
    const double cpuStart = platform::processCpuSeconds();
    bool fetched = false;
    TorrentSnapshot list;
    client.queueRefresh([&](bool ok, TorrentSnapshot& got) {
      fetched = ok;
      if (ok) list = std::move(got);
    });
    test::pumpUntil(client, [&client] { return client.isIdle(); });
    runRefreshCycle(state, fetched, list, [](const std::string&) {}, systemWallClock);
    cpu = platform::processCpuSeconds() - cpuStart;
    return fetched;
  };
  platform::releaseFreeMemory();
  const std::optional<bench::ResidentMemory> before = bench::residentMemory();
  const bool peakReset = bench::resetPeak();
  double cpu = 0;
  const auto firstStart = std::chrono::steady_clock::now();
  const bool first = refresh(cpu);
  const double firstMs = msSince(firstStart);
  std::vector<double> wall, cpus;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    if (!refresh(cpu)) {
      std::fprintf(stderr, "%s: a refresh failed\n", what);
      return 1;
    }
    wall.push_back(msSince(start));
    cpus.push_back(cpu);
  }
  const std::optional<bench::ResidentMemory> after = bench::residentMemory();
  if (!first || state.previous.torrents().size() != static_cast<std::size_t>(torrents)) {
    std::fprintf(stderr, "%s: the refresh read %zu torrents, not %d\n", what,
                 state.previous.torrents().size(), torrents);
    return 1;
  }
  std::printf("%s, %d torrents, %.2f MB list reply, medians of %d:\n", what, torrents,
              server.listReplyBytes() / 1e6, rounds);
  std::printf("  first refresh (with the login or the 409): %8.1f ms\n", firstMs);
  std::printf("  refresh on the kept connection:            %8.1f ms, %.1f ms CPU\n", median(wall),
              median(cpus) * 1000);
  std::printf("  snapshot:                                  %8.2f MB\n",
              state.previous.sizeInBytes() / 1e6);
  if (before && after) {
    std::printf("  resident after the refreshes:              %+8.2f MB\n",
                (static_cast<double>(after->currentBytes) - before->currentBytes) / 1e6);
    if (peakReset) {
      std::printf("  peak resident growth:                      %+8.2f MB\n",
                  (static_cast<double>(after->peakBytes) - before->currentBytes) / 1e6);
    }
  }
  return 0;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  using namespace corvane;
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  constexpr int torrents = 10000;
  const std::vector<Generated> generated = generateTorrents(torrents);
  int failed = runCase("qBittorrent", bench::StandInApi::Kind::Qbittorrent,
                       std::make_unique<QbittorrentApi>(), qbittorrentList(generated), torrents,
                       rounds);
  failed |= runCase("Transmission", bench::StandInApi::Kind::Transmission,
                    std::make_unique<TransmissionApi>(), transmissionList(generated), torrents,
                    rounds);
  return failed;
}
