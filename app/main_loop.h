#pragma once
// The program's one loop: keeps a hub client alive, shows what the hub says,
// answers the password request (never again once the hub rejected it),
// reconnects after a lost connection, refreshes the torrent list once per
// period and keeps its announcements until a hub client can send them. It
// never blocks but in its one wait per iteration, on every open socket at
// once (the hub's and the WebUI exchange's), until the earliest deadline
// that some part of it registered, however far away that is.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/private_messages.h"
#include "app/refresh.h"
#include "app/settings.h"
#include "hub/hub_session.h"
#include "hub/hub_limits.h"
#include "net/wait_set.h"
#include "platform/tick.h"
#include "webui/torrent_snapshot.h"
#include "webui/webui_client.h"

namespace corvane {

// Everything the loop does to the world outside its own state, so that a
// test can run iterations with a fake clock and without real waits.
struct LoopServices {
  // The millisecond tick, read once per wake-up of the loop.
  Clock tick;
  // The iteration's one wait: blocks on the set's sockets until one is ready
  // or its time-out has passed.
  std::function<void(WaitSet&)> wait;
  // A new hub client that starts connecting at once, never blocking; it
  // times its connect and paces its chat by the given clock, which tells
  // the tick the loop read at the start of the current iteration.
  std::function<std::unique_ptr<HubSession>(const Clock&)> connectHub;
  // The WebUI's operations, for the whole run.
  std::unique_ptr<WebuiQueue> webui;
  // Ends a refresh once its list has arrived: compares it with the previous
  // one, announces what finished, keeps it (see `runRefreshCycle`). What is
  // left of that work is returned, for the loop to step through; null when
  // nothing is left.
  std::function<std::unique_ptr<RefreshCycle>(RefreshState& previous, bool fetched, TorrentSnapshot& list,
                                              const Announce& announce)>
      finishRefresh;
  // Answers one private message, queuing an add on the WebUI when it asks
  // for one; the last good list is there for a status request, and `now`
  // is the iteration's tick. `later` tells, whenever it is called, the
  // loop's hub client and tick of that moment, for an answer given after
  // the message (an add that failed).
  std::function<void(const HubEvent&, HubSession&, WebuiQueue&, const RefreshState& lastList,
                     std::uint32_t now, const CurrentRoute& later)>
      privateMessage;
  // Longest time from a hub client's start to its finished login before it
  // is given up as lost (see `loginBoundMs`); 0 sets no bound, for hubs
  // scripted never to finish one.
  std::uint32_t loginBoundMs = 0;
};

// The real services: the system tick, the socket wait, the configured hub
// and WebUI, and the program's refresh and private-message handling.
// `settings` must outlive them.
LoopServices systemLoopServices(const Settings& settings);

class MainLoop {
 public:
  // The wait's time-out when nothing at all is due: every deadline the
  // loop knows of is registered with the wait, so there is no cap.
  static constexpr std::uint32_t noDeadlineMs = 0xFFFFFFFFu;
  // Shortest time between the starts of two refreshes, whatever the
  // configured period: a period of 0 would otherwise ask the WebUI back to
  // back and flood the console and the service journal.
  static constexpr std::uint32_t minRefreshGapMs = 1000;
  // The pause before connecting again after the hub connection was lost.
  // It doubles after each attempt that did not end in a complete login, up
  // to `longestReconnectPauseMs`: hubs that ban fast reconnects would
  // otherwise punish a bot that retries every 10 s while they are away.
  static constexpr std::uint32_t reconnectPauseMs = 10000;
  static constexpr std::uint32_t longestReconnectPauseMs = 300000;
  // After a failed refresh the next one starts no sooner than this after
  // it, doubling with each failure in a row up to `longestRefreshBackOffMs`
  // (but never later than a non-zero period would start it), so that a
  // WebUI that is down costs a few lines a minute at a period of 0.
  static constexpr std::uint32_t refreshBackOffMs = 10000;
  static constexpr std::uint32_t longestRefreshBackOffMs = 300000;
  // Most announcements waiting at any time, kept here while no client has
  // joined the hub or waiting for the pace in the client once one has.
  static constexpr std::size_t maxHeldAnnouncements = maxWaitingAnnouncements;
  // Most units of a refresh cycle's work (`RefreshCycle::step`) done in one
  // iteration: some 0.3 ms here, so the end of a refresh of any length
  // holds the hub's answers back no longer than that at a time.
  static constexpr std::size_t maxRefreshWorkPerIteration = 16384;

  // `settings` must outlive the loop.
  MainLoop(const Settings& settings, LoopServices services);

  // Prints "* Connecting to DC hub... ", starts connecting, prints "done.".
  void start();

  // One iteration; never blocks but in its one wait, and its work is
  // bounded: reads the tick once, for the whole iteration; reads the hub
  // once (a bounded number of bytes) and handles the events that brought;
  // moves the WebUI operation on; after a lost connection prints the lost
  // line, and a pause later (`reconnectPauseMs`, doubled after each
  // attempt that did not log in, see there) the retry line and a new client
  // starts connecting (meanwhile refreshes go on); queues a refresh once
  // the period has passed since the last one was queued (the first at
  // once); while one is still queued or running, or the cycle that ends
  // the last one has work left, the new one is queued as soon as the WebUI
  // takes it and that work is done, and the period counts from then; sends
  // the hub what is due (right after the hub's events too, so that an
  // answer leaves before the WebUI's work); does the next slice of a
  // refresh cycle's work, `maxRefreshWorkPerIteration` at most (the first
  // slice comes as the list ends), with no wait while some is left; then
  // waits on the hub's and the WebUI's sockets until
  // data moves or the earliest deadline: the next refresh, the next paced
  // text, the exchange's or the connect's time limit, the end of the
  // reconnect pause. Nothing else wakes it. Must follow `start`.
  //
  // Private messages are printed as "<nick (private)> text" and handed to
  // `LoopServices::privateMessage`; the hub's notices inside a
  // conversation (PrivateNotice) are printed the same way, as the hub's
  // nick speaking, and never handed on or answered. Answers still waiting
  // for their pace go with a lost client: the asker may be gone by the
  // next login.
  //
  // A hub that ends the login with an error (FatalError) has its code and
  // words printed in red: "* The hub ended the session (error <code>):
  // <text>".
  //
  // Announcements go to the client once its login is complete (see
  // `HubSession::hasJoined`). Until then
  // they are kept in order, behind the texts a lost client had not sent.
  // At most `maxHeldAnnouncements` wait, here and in the client together:
  // one that does not fit is dropped, and a refresh that dropped some ends
  // with the red line "* Too many announcements wait; dropped <n>.".
  // A hub connection inside TLS adds its own lines, in red: before the
  // lost line, "* TLS with <host>:<port> failed: <reason>." for a
  // handshake that failed, and "* The hub's certificate does not match
  // KeyPrint (it has SHA256/...); not logging in." for a certificate
  // refused (retried like any lost connection); and without a KeyPrint,
  // "* The hub's key print is SHA256/...; set DC KeyPrint to trust only
  // this hub." once per run, at the first handshake that succeeded.
  //
  // Once the hub has rejected the password, a later password request gets
  // only the status line "* Not sending the rejected password again.", for
  // the rest of the run.
  void runIteration();

  // The refresh period in milliseconds: refreshMinutes x 60000, wrapping.
  std::uint32_t refreshPeriodMs() const { return refreshPeriodMs_; }
  // The current hub client; null during the reconnect pause.
  HubSession* hub() { return hub_.get(); }

 private:
  void drainEvents();
  void printRemote(std::string_view open, std::string_view nick, std::string_view close,
                   std::string_view text);
  void answerPasswordRequest();
  void reportRejectedPassword();
  void loseHub(std::uint32_t now);
  void reportKeyPrint();
  void startRefresh(std::uint32_t now);
  void endRefresh(bool fetched, TorrentSnapshot& list);
  void stepRefreshCycle();
  void announce(const std::string& text);
  void reportDropped();
  void handOverHeld();
  std::uint32_t msUntilRefresh(std::uint32_t now) const;
  std::uint32_t refreshGapMs() const;
  std::uint32_t msUntilRetry(std::uint32_t now) const;
  // Until the current client's login must have finished
  // (`LoopServices::loginBoundMs`); none once it has, with no client, or
  // with no bound.
  std::uint32_t msUntilLoginBound(std::uint32_t now) const;
  void wait(std::uint32_t now);
  Clock iterationClock();

  const Settings& settings_;
  LoopServices services_;
  std::uint32_t now_ = 0;  // the tick read at the start of this iteration
  std::unique_ptr<HubSession> hub_;
  std::uint32_t lostAt_ = 0;  // when the last client was found lost
  std::uint32_t hubStartedAt_ = 0;  // when the current client started connecting
  std::uint32_t pauseMs_ = reconnectPauseMs;  // from then until the next attempt
  std::uint32_t failedLogins_ = 0;  // attempts in a row that did not log in
  std::uint32_t failedRefreshes_ = 0;  // in a row, since the last good one
  RefreshState previous_;
  std::uint32_t refreshPeriodMs_;
  bool refreshed_ = false;  // a refresh has started in this run
  std::uint32_t lastRefresh_ = 0;
  bool refreshRefused_ = false;  // one fell due while the last was still queued or running
  std::unique_ptr<RefreshCycle> cycle_;  // the work left of the last refresh's end
  std::deque<std::string> held_;  // announcements no client has taken yet, oldest first
  std::size_t dropped_ = 0;       // announcements that did not fit, not yet reported
  bool passwordRejected_ = false;  // for the rest of the run
  bool keyPrintShown_ = false;     // the hub's key print was told in this run
  HubEvent event_;                 // the event being handled
  std::string line_;               // the console line being built
};

// Prints the banner that follows the configuration step, in red.
void printBanner(const Settings& settings);

}  // namespace corvane
