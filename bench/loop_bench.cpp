// How long a private message waits for its answer while the loop refreshes
// the torrent list: a stand-in hub sends a private message every 5 ms, on
// schedule whatever happens (it never waits for an answer before sending
// the next), while the loop refreshes every second from a stand-in WebUI
// serving an empty list, then 10,000, then 100,000 torrents. Each wait is
// from the moment the message was sent to the moment its answer arrived;
// the figures are the median, the 99th percentile and the longest wait of
// each list size.
//
// corvane's loop runs on a thread of this program with the real tick,
// sockets and console (send standard output to /dev/null). The hub's pace
// is taken out: once logged in, the hub client's clock jumps past every
// pacing window each time it is read, so no answer ever waits for its pace
// and the figure is the loop's alone. Each message comes from a nick of its
// own (one nick gets the same answer at most 3 times in 10 minutes).
//
//   loop_bench [seconds per list size] > /dev/null   (default 10; figures on standard error)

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
#include "bench/sample_figures.h"
#include "bench/standin_webui.h"
#include "bench/torrent_list_json.h"
#include "hub/private_pacer.h"
#include "platform/listener.h"
#include "platform/tick.h"
#include "tests/support/blocking_socket.h"

namespace corvane {
namespace {

using bench::readUntil;
using bench::sendAll;
using SteadyTime = std::chrono::steady_clock::time_point;

constexpr std::uint32_t boundMs = 10000;
constexpr auto sendInterval = std::chrono::milliseconds(5);
// How far the hub client's clock jumps at each reading once logged in:
// past the longest wait any pacing rule can ask for.
constexpr std::uint32_t clockJumpMs = PrivatePacer::longestWaitMs + 1000;
// The bot's answer to a message that holds no link, and how the hub sees
// it addressed.
const std::string answerText = "Invalid torrent link!";
const std::string answerStart = "$To: u";

struct CaseFigures {
  std::size_t sent = 0;
  std::size_t answered = 0;
  int lists = 0;  // list replies the WebUI sent during the schedule
  std::vector<double> waitsMs;
};

// Sends message after message on the schedule, from `start` until `end`,
// each from nick "u<number>"; the moment each left goes into `sentAt`.
void sendOnSchedule(platform::Socket& hub, SteadyTime start, SteadyTime end, std::vector<SteadyTime>& sentAt) {
  for (std::size_t i = 0;; ++i) {
    const SteadyTime due = start + i * sendInterval;
    if (due >= end) return;
    std::this_thread::sleep_until(due);
    const std::string nick = "u" + std::to_string(i);
    sentAt.push_back(std::chrono::steady_clock::now());
    if (!sendAll(hub, "$To: _Corvane From: " + nick + " $<" + nick + "> ping " + std::to_string(i) + "|", boundMs)) {
      std::fprintf(stderr, "the hub's socket took no more messages\n");
      return;
    }
  }
}

// Reads the bot's answers until `expected()` of them are in, or nothing has
// come for `boundMs` once `sending` has ended; the moment each arrived goes
// into `answeredAt` by the number of its nick.
void collectAnswers(platform::Socket& hub, const std::atomic<bool>& sending, const std::atomic<std::size_t>& expected,
                    std::vector<SteadyTime>& answeredAt, std::size_t& answered) {
  std::string received;
  char buffer[4096];
  std::uint32_t quietSince = platform::tickCount();
  while (sending || (answered < expected && elapsedMs(quietSince, platform::tickCount()) < boundMs)) {
    test::waitForSocket(hub, false, 100);
    const platform::IoResult r = hub.receive(buffer, sizeof buffer);
    if (r.status == platform::IoStatus::Closed || r.status == platform::IoStatus::Failed) return;
    if (r.status != platform::IoStatus::Done) continue;
    const SteadyTime now = std::chrono::steady_clock::now();
    quietSince = platform::tickCount();
    received.append(buffer, r.count);
    std::size_t begin = 0;
    for (std::size_t end; (end = received.find('|', begin)) != std::string::npos; begin = end + 1) {
      const std::string message = received.substr(begin, end - begin);
      if (message.compare(0, answerStart.size(), answerStart) != 0 ||
          message.find(answerText) == std::string::npos) {
        continue;
      }
      const std::size_t number = std::strtoul(message.c_str() + answerStart.size(), nullptr, 10);
      if (number < answeredAt.size() && answeredAt[number] == SteadyTime()) {
        answeredAt[number] = now;
        ++answered;
      }
    }
    received.erase(0, begin);
  }
}

// One list size: a loop of its own, logged into a stand-in hub, refreshing
// every second from a stand-in WebUI serving `listJson`, under the schedule
// for `seconds`.
bool runCase(const std::string& listJson, int seconds, CaseFigures& figures) {
  bench::StandInWebui webui(listJson);
  platform::Listener hubListener = platform::Listener::listenLoopback();
  Settings settings = defaultSettings();
  settings.hubPort = hubListener.port();
  settings.webuiPort = webui.port();
  settings.webuiUser = "";
  settings.refreshMinutes = 0;  // a refresh every second

  // The hub client's clock: the real tick until the login is done, then
  // further ahead at every reading.
  std::atomic<bool> unpaced{false};
  std::atomic<std::uint32_t> skipped{0};
  LoopServices services = systemLoopServices(settings);
  services.connectHub = [&](const Clock&) {
    return std::make_unique<HubClient>(settings.hubAddress, settings.hubPort, settings.hubNick, [&] {
      return platform::tickCount() + (unpaced ? skipped.fetch_add(clockJumpMs) : skipped.load());
    });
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
  if (loggedIn) {
    unpaced = true;
    const std::size_t count = static_cast<std::size_t>(seconds) * 1000 / 5;
    std::vector<SteadyTime> sentAt;
    sentAt.reserve(count);
    std::vector<SteadyTime> answeredAt(count);
    std::atomic<bool> sending{true};
    std::atomic<std::size_t> sent{count};
    const int listsBefore = webui.lists;
    const SteadyTime start = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
    std::thread sender([&] {
      sendOnSchedule(hub, start, start + std::chrono::seconds(seconds), sentAt);
      sent = sentAt.size();
      sending = false;
    });
    collectAnswers(hub, sending, sent, answeredAt, figures.answered);
    sender.join();
    figures.lists = webui.lists - listsBefore;
    figures.sent = sentAt.size();
    for (std::size_t i = 0; i < sentAt.size(); ++i) {
      if (answeredAt[i] == SteadyTime()) continue;
      figures.waitsMs.push_back(std::chrono::duration<double, std::milli>(answeredAt[i] - sentAt[i]).count());
    }
  }
  stop = true;
  loopThread.join();
  if (!loggedIn) std::fprintf(stderr, "the loop did not log in\n");
  return loggedIn;
}

int run(int seconds) {
  std::fprintf(stderr,
               "a private message every 5 ms for %d s a list size, refreshing every second; wait from\n"
               "message sent to answer received (ms):\n",
               seconds);
  std::fprintf(stderr, "  %-16s %7s %9s %7s %9s %9s %9s\n", "list", "sent", "answered", "lists", "p50", "p99",
               "longest");
  for (const int torrents : {0, 10000, 100000}) {
    const std::string listJson = bench::torrentListJson(torrents, bench::EntryForm::Long);
    CaseFigures figures;
    if (!runCase(listJson, seconds, figures)) return 1;
    const std::string name = torrents == 0 ? "empty" : std::to_string(torrents) + " torrents";
    std::fprintf(stderr, "  %-16s %7zu %9zu %7d %9.3f %9.3f %9.3f\n", name.c_str(), figures.sent, figures.answered,
                 figures.lists, bench::median(figures.waitsMs), bench::percentile(figures.waitsMs, 0.99),
                 bench::longest(figures.waitsMs));
  }
  return 0;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  return corvane::run(seconds);
}
