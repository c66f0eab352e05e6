// Measures the hub side of corvane and prints the figures:
//  (a) burst throughput: a loopback hub sends a burst of messages; HubClient
//      turns them into events. Beside it, in the same run, the raw baseline:
//      receiving the same bytes, in reads as large as the client's, and
//      finding every '|'. Printed as MB/s and the ratio, with the longest
//      time one pump and the draining of its events took (how long the
//      burst could hold the program's loop in one iteration).
//      Two bursts: 20 MB of main chat, and 20,000 user-information messages
//      (a big hub's login).
//  (b) the idle cost of the connected main loop: wakeups and CPU seconds per
//      minute while the hub says nothing.
// Usage: hub_bench [idle-seconds [idle]]   (default 60; "idle": only (b))

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/main_loop.h"
#include "hub/hub_client.h"
#include "net/wait_set.h"
#include "platform/cpu_time.h"
#include "platform/listener.h"
#include "platform/tick.h"
#include "tests/support/blocking_socket.h"

using namespace corvane;

namespace {

double secondsNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Accepts one client and sends it `bytes`, then closes.
void serveBurst(platform::Listener& listener, const std::string& bytes) {
  platform::Socket client = listener.accept(10000);
  std::size_t sent = 0;
  while (client.isValid() && sent < bytes.size()) {
    const platform::IoResult r = client.send(bytes.data() + sent, bytes.size() - sent);
    if (r.status == platform::IoStatus::Done) {
      sent += r.count;
    } else if (r.status == platform::IoStatus::WouldBlock) {
      test::waitForSocket(client, true, 1000);
    } else {
      break;
    }
  }
  client.close();
}

std::string chatBurst(std::size_t totalBytes, std::size_t& messages) {
  std::string burst;
  burst.reserve(totalBytes + 128);
  messages = 0;
  while (burst.size() < totalBytes) {
    burst += "<user" + std::to_string(messages % 500) + "> the quick brown fox jumps over message " +
             std::to_string(messages) + "|";
    ++messages;
  }
  return burst;
}

// A big hub's login burst: one user-information message per user.
std::string myInfoBurst(std::size_t users) {
  std::string burst;
  for (std::size_t i = 0; i < users; ++i) {
    burst += "$MyINFO $ALL user" + std::to_string(i) +
             " sharing films and music<ApexDC++ V:1.0.1,M:A,H:1/0/0,S:5>$ $100\x01$user" +
             std::to_string(i) + "@example.invalid$" + std::to_string(1000000000ull + i * 7919) + "$|";
  }
  return burst;
}

double rawSeconds(const std::string& burst, std::size_t expected) {
  platform::Listener listener = platform::Listener::listenLoopback();
  std::thread server(serveBurst, std::ref(listener), std::cref(burst));
  const double start = secondsNow();
  platform::Socket socket = test::connectTcp("127.0.0.1", listener.port());
  std::size_t bars = 0;
  // Reads as large as one pump of the client's.
  std::string buffer(HubClient::maxReadPerPump, '\0');
  while (socket.isValid()) {
    test::waitForSocket(socket, false, 1000);
    const platform::IoResult r = socket.receive(buffer.data(), buffer.size());
    if (r.status == platform::IoStatus::Done) {
      const char* const end = buffer.data() + r.count;
      for (const char* p = buffer.data(); (p = static_cast<const char*>(std::memchr(p, '|', end - p)));
           ++p) {
        ++bars;
      }
    } else if (r.status != platform::IoStatus::WouldBlock) {
      break;
    }
  }
  const double seconds = secondsNow() - start;
  server.join();
  if (bars != expected) std::printf("raw baseline saw %zu of %zu messages\n", bars, expected);
  return seconds;
}

// The client's time for the burst; `longestPump` is set to the longest
// one pump and the draining of its events took, in seconds: how long the
// program's loop could be held in one iteration.
double hubClientSeconds(const std::string& burst, std::size_t expected, HubEventKind kind,
                        double& longestPump) {
  platform::Listener listener = platform::Listener::listenLoopback();
  std::thread server(serveBurst, std::ref(listener), std::cref(burst));
  const double start = secondsNow();
  HubClient client("127.0.0.1", listener.port(), "bench");
  std::size_t seen = 0;
  longestPump = 0;
  HubEvent e;  // as the program's loop takes them: into one record
  for (;;) {
    const double pumpStart = secondsNow();
    client.pump();
    while (client.takeEvent(e)) {
      if (e.kind == kind) ++seen;
    }
    longestPump = std::max(longestPump, secondsNow() - pumpStart);
    if (!client.isConnected()) break;
    WaitSet set(1000);
    client.addWaits(set);
    set.wait();
  }
  const double seconds = secondsNow() - start;
  server.join();
  if (seen != expected) std::printf("hub client saw %zu of %zu events\n", seen, expected);
  return seconds;
}

void burstCase(const char* title, const std::string& burst, std::size_t messages, HubEventKind kind) {
  const double mb = burst.size() / 1e6;
  // Best of nine each, alternating, so both see the same machine load.
  double raw = 1e9, hub = 1e9, longestPump = 1e9;
  for (int round = 0; round < 9; ++round) {
    raw = std::min(raw, rawSeconds(burst, messages));
    double longest = 0;
    hub = std::min(hub, hubClientSeconds(burst, messages, kind, longest));
    longestPump = std::min(longestPump, longest);
  }
  std::printf("%s: %.1f MB, %zu messages\n", title, mb, messages);
  std::printf("  raw receive + find '|': %8.1f MB/s\n", mb / raw);
  std::printf("  HubClient to events:    %8.1f MB/s\n", mb / hub);
  std::printf("  ratio (HubClient time / raw time): %.2f\n", hub / raw);
  std::printf("  longest pump and drain (best round): %.3f ms\n\n", longestPump * 1000);
}

// A quiet hub that has greeted the bot, a WebUI that is not there (its
// refresh fails at once) and the default 5-minute period: every wake-up
// counted is one the loop asked for. The measurement starts after a second
// of settling (the login and the first refresh), and the bench ends each
// wait at the end of the measurement at the latest; that last, forced
// wake-up is not counted.
void idleCase(unsigned seconds) {
  platform::Listener listener = platform::Listener::listenLoopback();
  Settings settings = defaultSettings();
  settings.hubAddress = "127.0.0.1";
  settings.hubPort = listener.port();
  settings.webuiPort = 9;  // nothing listens there: the refresh fails at once
  LoopServices services = systemLoopServices(settings);
  unsigned long wakeups = 0;
  std::uint32_t start = 0;
  bool measuring = false;
  const auto msToGo = [&] { return msLeft(start, platform::tickCount(), seconds * 1000u); };
  services.wait = [&](WaitSet& set) {
    set.wakeWithin(measuring ? msToGo() : 1000u);
    set.wait();
    if (measuring && msToGo() > 0) ++wakeups;
  };
  MainLoop loop(settings, std::move(services));
  loop.start();
  platform::Socket hubSide = listener.accept(5000);
  const std::string greeting = "$Lock EXTENDEDPROTOCOLabc Pk=bench|$HubName Quiet|$Hello " +
                               settings.hubNick + "|";
  hubSide.send(greeting.data(), greeting.size());
  const std::uint32_t settle = platform::tickCount();
  while (elapsedMs(settle, platform::tickCount()) < 1000u) loop.runIteration();
  const double cpuStart = platform::processCpuSeconds();
  start = platform::tickCount();
  measuring = true;
  while (msToGo() > 0) loop.runIteration();
  const double cpu = platform::processCpuSeconds() - cpuStart;
  const double minutes = elapsedMs(start, platform::tickCount()) / 60000.0;
  std::printf("idle connected main loop over %u s (quiet hub, 5-minute period):\n", seconds);
  std::printf("  wakeups per minute:     %.1f\n", wakeups / minutes);
  std::printf("  CPU seconds per minute: %.4f\n", cpu / minutes);
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned idleSeconds = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 60;
  if (argc > 2 && std::strcmp(argv[2], "idle") == 0) {
    idleCase(idleSeconds);
    return 0;
  }
  std::size_t messages = 0;
  const std::string chat = chatBurst(20u * 1000u * 1000u, messages);
  burstCase("main-chat burst", chat, messages, HubEventKind::PublicChat);
  const std::size_t users = 20000;
  burstCase("user-information burst", myInfoBurst(users), users, HubEventKind::UserAdded);
  std::fflush(stdout);
  idleCase(idleSeconds);
  return 0;
}
