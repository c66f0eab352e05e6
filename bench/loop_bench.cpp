// The private-message round trip through the whole loop: a stand-in hub
// sends a private message and times the answer, with the WebUI idle and
// with the WebUI stalling every list request for 5 seconds, side by side in
// one run. corvane's loop runs on a thread of this program with the real
// tick, sockets and console (send standard output to /dev/null); the hub
// client's own clock jumps ahead after each sample, so the pace of private
// answers never holds one back and the figure is the loop's alone.
//
//   loop_bench [samples per case] > /dev/null      (figures on standard error)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main_loop.h"
#include "hub/hub_client.h"
#include "app/settings.h"
#include "bench/bench_socket.h"
#include "bench/standin_webui.h"
#include "platform/listener.h"
#include "platform/tick.h"

namespace corvane {
namespace {

using bench::readUntil;
using bench::sendAll;

constexpr std::uint32_t stallMs = 5000;
constexpr std::uint32_t boundMs = 10000;

struct Figures {
  double median = 0;
  double p99 = 0;
};

Figures figuresOf(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  Figures f;
  if (ms.empty()) return f;
  f.median = ms[ms.size() / 2];
  f.p99 = ms[std::min(ms.size() - 1, (ms.size() * 99) / 100)];
  return f;
}

int run(int samples) {
  bench::StandInWebui webui("{\"build\":1,\"label\":[],\"torrents\":[],\"torrentc\":\"1\"}", stallMs);
  platform::Listener hubListener = platform::Listener::listenLoopback();
  Settings settings = defaultSettings();
  settings.hubPort = hubListener.port();
  settings.webuiPort = webui.port();
  settings.webuiUser = "";
  settings.refreshMinutes = 0;  // a refresh every second: the WebUI is always busy

  // The hub client's clock: the real tick plus whatever has been skipped.
  std::atomic<std::uint32_t> skipped{0};
  LoopServices services = systemLoopServices(settings);
  services.connectHub = [&](const Clock&) {
    return std::make_unique<HubClient>(settings.hubAddress, settings.hubPort, settings.hubNick,
                                       [&skipped] { return platform::tickCount() + skipped.load(); });
  };
  std::atomic<bool> stop{false};
  std::thread loopThread([&] {
    MainLoop loop(settings, std::move(services));
    loop.start();
    while (!stop) loop.runIteration();
  });

  platform::Socket hub = hubListener.accept(boundMs);
  std::string received;
  const bool loggedIn = hub.isValid() && sendAll(hub, "$Lock EXTENDEDPROTOCOLabcdef Pk=bench|", boundMs) &&
                        readUntil(hub, received, "$ValidateNick _Corvane|", boundMs) &&
                        sendAll(hub, "$Hello _Corvane|", boundMs) && readUntil(hub, received, "$MyINFO", boundMs);
  std::vector<std::vector<double>> cases(2);
  for (int mode = 0; loggedIn && mode < 2; ++mode) {
    webui.stalling = mode == 1;
    const int listsBefore = webui.lists;
    // Let a refresh begin under the new mode before measuring.
    platform::sleepMs(1500);
    for (int i = 0; i < samples; ++i) {
      received.clear();
      // A nick of its own each time: the same answer goes to one nick at
      // most 3 times in 10 minutes.
      const std::string nick = "user" + std::to_string(mode * samples + i);
      const std::string text = "ping " + std::to_string(mode * samples + i);
      const auto start = std::chrono::steady_clock::now();
      if (!sendAll(hub, "$To: _Corvane From: " + nick + " $<" + nick + "> " + text + "|", boundMs) ||
          !readUntil(hub, received, "Invalid torrent link!|", boundMs)) {
        std::fprintf(stderr, "no answer to sample %d\n", i);
        break;
      }
      const auto end = std::chrono::steady_clock::now();
      cases[mode].push_back(std::chrono::duration<double, std::milli>(end - start).count());
      skipped += 60000;  // past every pacing window of the client
      platform::sleepMs(20);
    }
    std::fprintf(stderr, "%s: %d list replies during the case\n", mode == 0 ? "idle" : "stalling",
                 webui.lists - listsBefore);
  }
  stop = true;
  loopThread.join();
  if (!loggedIn) {
    std::fprintf(stderr, "the loop did not log in\n");
    return 1;
  }
  const Figures idle = figuresOf(cases[0]);
  const Figures stalled = figuresOf(cases[1]);
  std::fprintf(stderr, "private-message round trip, %d samples a case (ms):\n", samples);
  std::fprintf(stderr, "  WebUI idle:                   median %.3f  p99 %.3f\n", idle.median, idle.p99);
  std::fprintf(stderr, "  WebUI stalling every list 5 s: median %.3f  p99 %.3f\n", stalled.median,
               stalled.p99);
  std::fprintf(stderr, "  ratio stalled / idle:          median %.2f  p99 %.2f\n",
               stalled.median / idle.median, stalled.p99 / idle.p99);
  return 0;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
  return corvane::run(samples);
}
