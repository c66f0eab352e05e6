#pragma once
// The program's one loop: keeps a hub client alive, shows what the hub says,
// answers the password request (never again once the hub rejected it),
// reconnects after a lost connection, starts a torrent refresh whenever the
// refresh period has passed and keeps its announcements until a hub client
// can send them.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "app/refresh.h"
#include "app/settings.h"
#include "hub/hub_client.h"
#include "platform/tick.h"
#include "webui/torrent_snapshot.h"

namespace corvane {

// Everything the loop does to the world outside its own state, so that a
// test can run iterations with a fake clock and without real waits.
struct LoopServices {
  Clock tick;                                                  // the millisecond tick
  std::function<void(std::uint32_t)> sleep;                    // the reconnect pause
  std::function<void(HubClient&, std::uint32_t)> waitForHub;   // wait for hub traffic, at most ms
  // A new, connected client that paces its main chat by the given tick.
  std::function<std::unique_ptr<HubClient>(const Clock&)> connectHub;
  std::function<void(TorrentSnapshot&, const Announce&)> refresh;  // one refresh cycle
  std::function<void(const HubEvent&, HubClient&)> privateMessage;  // answer one PM
};

// The real services: the system tick, sleeping, waiting on the hub socket,
// connecting to the configured hub, and the program's refresh and
// private-message handling.
LoopServices systemLoopServices(const Settings& settings);

class MainLoop {
 public:
  // Longest single wait for hub traffic; an idle loop wakes about this often.
  static constexpr std::uint32_t maxWaitMs = 1000;
  // Shortest time between two refreshes, whatever the configured period.
  static constexpr std::uint32_t minRefreshGapMs = 10;
  // The pause before connecting again after the hub connection was lost.
  static constexpr std::uint32_t reconnectPauseMs = 10000;
  // Most announcements kept while no client has joined the hub; beyond it
  // the oldest is dropped with a status line.
  static constexpr std::size_t maxHeldAnnouncements = 100;

  // `settings` must outlive the loop.
  MainLoop(const Settings& settings, LoopServices services);

  // Prints "* Connecting to DC hub... ", connects (blocking), prints "done.".
  // The client paces its chat by the loop's tick.
  void start();

  // One iteration: reads the hub, handles its events, reconnects when the
  // connection is gone (after the reconnect pause), waits for hub traffic at
  // most until the next refresh or the next paced main-chat text is due (and
  // never longer than `maxWaitMs`), then refreshes when the period has
  // passed. Must follow `start`.
  //
  // Announcements go to the client once it has joined the hub. Until then
  // they are kept in order, behind the texts a lost client had not sent;
  // beyond `maxHeldAnnouncements` the oldest is dropped with a status line.
  // Once the hub has rejected the password, a later password request gets
  // only the status line "* Not sending the rejected password again.", for
  // the rest of the run.
  void runIteration();

  // The refresh period in milliseconds: refreshMinutes x 60000, wrapping.
  std::uint32_t refreshPeriodMs() const { return refreshPeriodMs_; }
  HubClient& hub() { return *hub_; }
  TorrentSnapshot& previousSnapshot() { return previous_; }

 private:
  void drainEvents();
  void answerPasswordRequest();
  void reportRejectedPassword();
  void reconnect();
  void announce(const std::string& text);
  void keepUnsent(std::deque<std::string> unsent);
  void dropOverflow();
  void handOverHeld();
  std::uint32_t msUntilRefresh(std::uint32_t now) const;
  std::uint32_t effectivePeriod() const;

  const Settings& settings_;
  LoopServices services_;
  std::unique_ptr<HubClient> hub_;
  TorrentSnapshot previous_;
  std::uint32_t refreshPeriodMs_;
  std::uint32_t lastRefresh_ = 0;
  std::deque<std::string> held_;  // announcements no client has taken yet, oldest first
  bool passwordRejected_ = false;  // for the rest of the run
};

// Prints the banner that follows the configuration step, in red.
void printBanner(const Settings& settings);

}  // namespace corvane
