#pragma once
// The main loop against the loopback test hub, for tests that watch the
// program log in and work: a fake clock shared by the loop, its clients and
// the hub, the console captured.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "hub/hub_client.h"
#include "platform/tick.h"
#include "tests/support/counting_socket_channel.h"
#include "tests/support/fake_webui_queue.h"
#include "tests/support/test_hub.h"
#include "tests/support/torrent_info_compare.h"
#include "util/console.h"

namespace corvane::test {

// The loop with the default settings (only the port points at the test
// hub), a hub connection over a real socket, and a fake clock shared by the
// loop, its clients and the hub. By default a refresh reads `torrents` as
// the WebUI's list and a private message is answered with "got: " and its
// text; `realAnswers` puts the program's private-message handling in its
// place (adds recorded by the fake WebUI), and `realWebui` the program's
// WebUI client and private-message handling.
struct LoginRig {
  test::TestHub hub;
  Settings settings = defaultSettings();
  std::uint32_t now = 1000000;
  std::map<std::string, double> torrents;  // name to progress, label "Films"
  test::CountingSocketChannel* channel = nullptr;  // the current client's
  bool clockStopped = false;  // waits take no time
  // While set, no wait runs past this tick (see `runUntilTick`).
  std::optional<std::uint32_t> wakeAt;
  // When set, the program's WebUI client against this endpoint (timed by
  // the fake clock, printing on the console) and its private-message answers.
  std::optional<WebuiEndpoint> realWebui;
  bool realAnswers = false;
  test::FakeWebuiQueue* webui = nullptr;  // the fake WebUI, owned by the loop
  // When set, makes the hub clients instead of a connection to `hub`.
  std::function<std::unique_ptr<HubClient>(const Clock&)> connectHub;
  std::size_t refreshesEnded = 0;
  std::uint32_t loginBoundMs = 0;  // the loop's, none unless set
  std::unique_ptr<MainLoop> loop;
  std::string output;

  LoginRig() {
    settings.hubPort = hub.port();
    hub.clock = [this] { return now; };
  }

  LoopServices services() {
    LoopServices s;
    s.connectHub = [this](const Clock& clock) {
      if (connectHub) return connectHub(clock);
      auto connection = test::countingConnection(hub.port(), channel);
      return std::make_unique<HubClient>(std::move(connection), "127.0.0.1", settings.hubNick,
                                         clock);
    };
    s.tick = [this] { return now; };
    s.loginBoundMs = loginBoundMs;
    // The hub reads what was sent before time moves on, so it takes each
    // line at the tick it left; the hub answers between iterations, so a
    // short real wait is enough. Then the wait has run out.
    s.wait = [this](WaitSet& set) {
      // A client the loop gave up went with its channel.
      if (loop != nullptr && loop->hub() == nullptr) channel = nullptr;
      hubTakesEverything();
      std::uint32_t ms = set.timeoutMs();
      // Something the test does at `wakeAt` (the hub sending, say) would
      // end the wait there.
      if (wakeAt) ms = std::min(ms, tickDistance(now, *wakeAt));
      set.wakeWithin(5);
      set.wait();
      if (!clockStopped) now += ms;
    };
    LoopServices system = systemLoopServices(settings);
    const auto finish = system.finishRefresh;
    s.finishRefresh = [this, finish](RefreshState& previous, bool fetched, TorrentSnapshot& list,
                                     const Announce& announce) {
      ++refreshesEnded;
      return finish(previous, fetched, list, announce);
    };
    if (realWebui) {
      s.webui = std::make_unique<WebuiClient>(
          *realWebui, WebuiServices{[this] { return now; }, consoleStatusOutput()});
      s.privateMessage = system.privateMessage;
      return s;
    }
    auto webui = std::make_unique<test::FakeWebuiQueue>();
    webui->list = [this](TorrentSnapshot& list) {
      std::vector<TorrentInfo> records;
      for (const auto& [name, progress] : torrents) records.push_back({name, "Films", progress});
      list = test::snapshotOf(records);
      return true;
    };
    this->webui = webui.get();
    s.webui = std::move(webui);
    s.privateMessage = [](const HubEvent& e, HubSession& client, WebuiQueue&, const RefreshState&,
                          std::uint32_t, const CurrentRoute&) {
      client.sendPrivate(e.name, "got: " + e.text);
    };
    if (realAnswers) s.privateMessage = system.privateMessage;
    return s;
  }

  // Steps the hub until it has read every byte the client sent (or 5 s
  // passed), then once more for anything already there.
  void hubTakesEverything() {
    const std::uint32_t start = platform::tickCount();
    while (connectHub == nullptr && channel != nullptr && !hub.clientGone() && hub.received().size() < channel->sentBytes &&
           elapsedMs(start, platform::tickCount()) < 5000) {
      hub.step(100);
    }
    hub.step(0);
  }

  // Sets the torrents' progress and makes the next iteration refresh.
  void refreshWith(const std::vector<std::string>& names, double progress) {
    for (const std::string& name : names) torrents[name] = progress;
    now += loop->refreshPeriodMs();
  }

  void start() {
    loop = std::make_unique<MainLoop>(settings, services());
    testing::internal::CaptureStdout();
    loop->start();
    output += testing::internal::GetCapturedStdout();
  }

  // One iteration of the loop, then the hub reads and answers.
  void turn() {
    testing::internal::CaptureStdout();
    loop->runIteration();
    output += testing::internal::GetCapturedStdout();
    hubTakesEverything();
  }

  // Turns until the clock has reached `tick` (by its wrapping difference
  // from now, at most 2^31 ms ahead), at most `boundMs` of real time.
  // The loop's waits end at `tick` at the latest, as if the test's next
  // step woke it there.
  bool runUntilTick(std::uint32_t tick, std::uint32_t boundMs = 5000) {
    wakeAt = tick;
    const bool reached = runUntil([&] { return tickDistance(now, tick) == 0; }, boundMs);
    wakeAt.reset();
    return reached;
  }

  // Milliseconds from `from` to `to` when `to` is at most 2^31 ms ahead;
  // 0 when it has passed.
  static std::uint32_t tickDistance(std::uint32_t from, std::uint32_t to) {
    const std::uint32_t ahead = to - from;
    return ahead < 0x80000000u ? ahead : 0;
  }

  // Turns until `done` holds, at most `boundMs` of real time.
  bool runUntil(const std::function<bool()>& done, std::uint32_t boundMs = 5000) {
    const std::uint32_t start = platform::tickCount();
    while (!done()) {
      if (elapsedMs(start, platform::tickCount()) > boundMs) return false;
      turn();
    }
    return true;
  }

  // Turns until `line` has been printed (after `from` in the output).
  bool runUntilPrinted(const std::string& line, std::size_t from = 0) {
    return runUntil([&] { return output.find(line, from) != std::string::npos; });
  }

  // Accepts the loop's connection, lets a few iterations pass before the
  // lock (as a real hub may take a second) and logs in.
  bool logIn(std::size_t from = 0) {
    if (!hub.accept()) return false;
    for (int i = 0; i < 3; ++i) turn();
    return hub.received().empty() && hub.sendLock() &&
           runUntilPrinted("<DCHUB> Joined the hub as '_Corvane'.\n", from);
  }
};

}  // namespace corvane::test
