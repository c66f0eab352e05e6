#include "app/main_loop.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>

#include "app/add_permission.h"
#include "app/private_messages.h"
#include "app/refresh.h"
#include "app/version.h"
#include "hub/hub_limits.h"
#include "hub/open_hub_session.h"
#include "net/connect_failure.h"
#include "net/host_port.h"
#include "util/console.h"
#include "util/format.h"
#include "webui/torrent_clients.h"

namespace corvane {
namespace {

// `first` doubled `times` times, never past `longest`.
std::uint32_t doubledUpTo(std::uint32_t first, std::uint32_t times, std::uint32_t longest) {
  std::uint32_t ms = first;
  for (std::uint32_t i = 0; i < times && ms < longest; ++i) ms = ms > longest / 2 ? longest : ms * 2;
  return std::min(ms, longest);
}

}  // namespace

LoopServices systemLoopServices(const Settings& settings) {
  LoopServices services;
  services.tick = platform::tickCount;
  services.wait = [](WaitSet& set) { set.wait(); };
  services.loginBoundMs = loginBoundMs;
  services.connectHub = [&settings](const Clock& clock) {
    return openHubSession(HubLogin{settings.hubProtocol, settings.hubAddress, settings.hubPort,
                                   settings.hubNick, std::string("corvane ") + corvaneVersion,
                                   settings.hubEncoding, settings.hubKeyPrint},
                          clock);
  };
  services.webui = makeTorrentClient(settings.webuiApi, webuiEndpoint(settings));
  services.finishRefresh = [&settings](RefreshState& previous, bool fetched,
                                       TorrentSnapshot& list, const Announce& announce) {
    return std::make_unique<RefreshCycle>(previous, fetched, list, announce, systemWallClock,
                                          settings.hubEncoding);
  };
  // One count of repeated answers for the whole run, at an address that
  // stays put for the adds that answer later.
  services.privateMessage = [rules = privateMessageRules(settings),
                             repeats = std::make_shared<AnswerRepeats>()](
                                const HubEvent& event, HubSession& hub, WebuiQueue& webui,
                                const RefreshState& lastList, std::uint32_t now,
                                const CurrentRoute& later) {
    handlePrivateMessage(event, hub, webui, rules, lastList, *repeats, now, later);
  };
  return services;
}

void printBanner(const Settings& s) {
  setRed();
  // The protocol is named only when it is not the one a hub speaks by
  // default, so the banner of an NMDC setup stays as it always was; so is
  // an encoding other than UTF-8 (never set with ADC).
  std::string protocol = s.hubProtocol == HubProtocol::Nmdc
                             ? std::string()
                             : " (" + std::string(hubProtocolName(s.hubProtocol)) + ")";
  if (!s.hubEncoding.isUtf8()) protocol += " (" + codePageName(s.hubEncoding.codePage()) + ")";
  printText(formatString("\n%s: %s@%s. -- Hub: %s@%s%s.\n"
                         "* Torrents will refresh every %d minutes.\n"
                         "%s"
                         "* You may minimise this window.\n\n",
                         std::string(torrentClientName(s.webuiApi)).c_str(),
                         s.webuiUser.c_str(), formatHostPort(s.webuiAddress, s.webuiPort).c_str(),
                         s.hubNick.c_str(), formatHostPort(s.hubAddress, s.hubPort).c_str(),
                         protocol.c_str(), s.refreshMinutes,
                         torrentAddersLine(s.addTorrentNicks).c_str()));
}

MainLoop::MainLoop(const Settings& settings, LoopServices services)
    : settings_(settings),
      services_(std::move(services)),
      // Unsigned arithmetic: a large or negative setting wraps, never overflows.
      refreshPeriodMs_(static_cast<std::uint32_t>(settings.refreshMinutes) * 60000u) {}

void MainLoop::start() {
  printText("* Connecting to DC hub... ");
  now_ = services_.tick();
  hub_ = services_.connectHub(iterationClock());
  hubStartedAt_ = now_;
  printText("done.\n");
  flushConsole();
}

// The hub client reads the loop's reading of the tick, so that the whole
// iteration agrees on one moment and the tick is read once per wake-up.
Clock MainLoop::iterationClock() {
  return [this] { return now_; };
}

void MainLoop::runIteration() {
  now_ = services_.tick();
  if (hub_ != nullptr) {
    hub_->pump();
    // Events are shown even when the connection has just closed: the last
    // ones may explain why.
    drainEvents();
    reportKeyPrint();
    hub_->sendDue();
  }
  stepRefreshCycle();
  services_.webui->pump();
  if (hub_ != nullptr && hub_->isConnected() && msUntilLoginBound(now_) == 0) {
    setRed();
    printText(formatString("* The hub did not finish the login within %u seconds.\n",
                           static_cast<unsigned>(services_.loginBoundMs / 1000)));
    loseHub(now_);
  }
  if (hub_ != nullptr && !hub_->isConnected()) loseHub(now_);
  if (hub_ == nullptr && msUntilRetry(now_) == 0) {
    setRed();
    printText("* Retrying connection...\n");
    hub_ = services_.connectHub(iterationClock());
    hubStartedAt_ = now_;
  }
  handOverHeld();
  if (cycle_ == nullptr && msUntilRefresh(now_) == 0) startRefresh(now_);
  // What this iteration's events and refresh gave the client, and what
  // its pace let through by now, leaves before the wait.
  if (hub_ != nullptr) hub_->sendDue();
  wait(now_);
}

// Every part that will need the loop again says when; with nothing due the
// wait lasts until a socket moves. A refresh that is due but refused waits
// for the WebUI's own sockets: the one before it ends there.
void MainLoop::wait(std::uint32_t now) {
  WaitSet set(noDeadlineMs);
  if (hub_ != nullptr) {
    hub_->addWaits(set);
    if (!hub_->hasJoined()) set.wakeWithin(msUntilLoginBound(now));
  } else {
    set.wakeWithin(msUntilRetry(now));
  }
  services_.webui->addWaits(set);
  if (cycle_ != nullptr) set.wakeWithin(0);
  if (!refreshRefused_) set.wakeWithin(msUntilRefresh(now));
  flushConsole();
  services_.wait(set);
}

// Only a connection whose login has not finished has a bound; a joined one
// stays as long as the hub keeps it.
std::uint32_t MainLoop::msUntilLoginBound(std::uint32_t now) const {
  const std::uint32_t bound = services_.loginBoundMs;
  if (bound == 0 || hub_ == nullptr || hub_->hasJoined()) return noDeadlineMs;
  return msLeft(hubStartedAt_, now, bound);
}

void MainLoop::loseHub(std::uint32_t now) {
  setRed();
  const platform::ConnectFailure failure = hub_->connectFailure();
  if (failure != platform::ConnectFailure::None) {
    printText(formatString("* Couldn't connect to %s: %s.\n",
                           formatHostPort(settings_.hubAddress, settings_.hubPort).c_str(),
                           connectFailureText(failure)));
  }
  if (!hub_->tlsFailure().empty()) {
    printText(formatString("* TLS with %s failed: %s.\n",
                           formatHostPort(settings_.hubAddress, settings_.hubPort).c_str(),
                           hub_->tlsFailure().c_str()));
  }
  if (hub_->refusedPeer()) {
    printText(formatString(
        "* The hub's certificate does not match KeyPrint (it has %s); not logging in.\n",
        hub_->peerKeyPrint().c_str()));
  }
  printText("* Lost connection to the hub! Waiting to retry...\n");
  // The old client's unsent texts were announced before anything kept
  // since. Both were within the bound together, so all of them fit.
  std::deque<std::string> unsent = hub_->takeUnsentChat();
  held_.insert(held_.begin(), std::make_move_iterator(unsent.begin()),
               std::make_move_iterator(unsent.end()));
  // A login that succeeded ends the back-off; each attempt in a row that
  // did not doubles the pause.
  failedLogins_ = hub_->hasJoined() ? 0 : failedLogins_ + 1;
  pauseMs_ = doubledUpTo(reconnectPauseMs, failedLogins_ == 0 ? 0 : failedLogins_ - 1,
                         longestReconnectPauseMs);
  hub_.reset();
  lostAt_ = now;
}

// Without a pinned key print the connection is encrypted but anyone in
// the middle could have answered it: the print the hub showed is told once
// per run, so that the owner can pin it. It is known only once a
// handshake has succeeded.
void MainLoop::reportKeyPrint() {
  if (keyPrintShown_ || !settings_.hubKeyPrint.empty() || hub_->peerKeyPrint().empty() ||
      hub_->refusedPeer()) {
    return;
  }
  keyPrintShown_ = true;
  setRed();
  printText(formatString("* The hub's key print is %s; set DC KeyPrint to trust only this hub.\n",
                         hub_->peerKeyPrint().c_str()));
}

std::uint32_t MainLoop::msUntilRetry(std::uint32_t now) const {
  return msLeft(lostAt_, now, pauseMs_);
}

// The period runs from one refresh being queued to the next. One that falls
// due while the last is still queued or running (behind adds, or a slow
// WebUI) is asked for again at each iteration, so it is queued as soon as
// the WebUI takes it rather than a whole period later.
void MainLoop::startRefresh(std::uint32_t now) {
  refreshRefused_ = !services_.webui->queueRefresh(
      [this](bool fetched, TorrentSnapshot& list) { endRefresh(fetched, list); });
  if (refreshRefused_) return;
  refreshed_ = true;
  lastRefresh_ = now;
  services_.webui->pump();  // its connect starts now, not after the wait
}

void MainLoop::endRefresh(bool fetched, TorrentSnapshot& list) {
  failedRefreshes_ = fetched ? 0 : failedRefreshes_ + 1;
  cycle_ = services_.finishRefresh(previous_, fetched, list,
                                   [this](const std::string& text) { announce(text); });
  if (cycle_ == nullptr) {
    reportDropped();
    return;
  }
  stepRefreshCycle();
}

// A refresh's end is done a bounded slice per iteration, the hub read and
// answered between the slices; its memory goes back to the WebUI for the
// next list once it is done.
// A list too large for the memory left ends its cycle with the state as it
// was before it (the cycle changes it in one step), and counts as a failed
// refresh, so the next one backs off.
void MainLoop::stepRefreshCycle() {
  if (cycle_ == nullptr) return;
  bool done = false;
  try {
    done = cycle_->step(maxRefreshWorkPerIteration);
  } catch (const std::bad_alloc&) {
    cycle_.reset();
    ++failedRefreshes_;
    setRed();
    printText("* Not enough memory for the list of torrents; keeping the last one.\n");
    return;
  }
  if (!done) return;
  services_.webui->keepForNextList(cycle_->takeStorage());
  cycle_.reset();
  reportDropped();
}

void MainLoop::reportDropped() {
  if (dropped_ == 0) return;
  setRed();
  printText(formatString("* Too many announcements wait; dropped %zu.\n", dropped_));
  dropped_ = 0;
}

std::uint32_t MainLoop::msUntilRefresh(std::uint32_t now) const {
  if (!refreshed_) return 0;  // the first refresh comes at start-up
  return msLeft(lastRefresh_, now, refreshGapMs());
}

// From the start of one refresh to the start of the next: the period, at
// least `minRefreshGapMs`; after failures in a row at least the back-off,
// which a non-zero period caps.
std::uint32_t MainLoop::refreshGapMs() const {
  const std::uint32_t gap = std::max(refreshPeriodMs_, minRefreshGapMs);
  if (failedRefreshes_ == 0) return gap;
  std::uint32_t backOff = doubledUpTo(refreshBackOffMs, failedRefreshes_ - 1, longestRefreshBackOffMs);
  if (refreshPeriodMs_ != 0) backOff = std::min(backOff, refreshPeriodMs_);
  return std::max(gap, backOff);
}

// One record takes every event, so the client reuses the room of its texts.
void MainLoop::drainEvents() {
  while (hub_->takeEvent(event_)) {
    const HubEvent& event = event_;
    switch (event.kind) {
      case HubEventKind::PublicChat:
        printRemote("<", event.name, "> ", event.text);
        break;
      case HubEventKind::PrivateChat:
        printRemote("<", event.name, " (private)> ", event.text);
        services_.privateMessage(event, *hub_, *services_.webui, previous_, now_,
                                 [this] { return AnswerRoute{hub_.get(), now_}; });
        break;
      case HubEventKind::PrivateNotice:
        // The hub speaking in a conversation (a refused or throttled
        // message): answering it would draw another notice, each a flood
        // warning towards a ban.
        printRemote("<", event.name, " (private)> ", event.text);
        break;
      case HubEventKind::HubText:
        printRemote("<DCHUB", "", "> ", event.text);
        break;
      case HubEventKind::FatalError:
        setRed();
        line_.assign("* The hub ended the session (error ");
        appendDisplayable(line_, event.name);
        line_.append("): ");
        appendDisplayable(line_, event.text);
        line_.push_back('\n');
        printText(line_);
        break;
      case HubEventKind::PasswordRequest:
        answerPasswordRequest();
        break;
      case HubEventKind::PasswordRejected:
        reportRejectedPassword();
        break;
      default:
        break;  // the client's trace and the user-list events are not shown
    }
  }
}

// A line from the hub, in blue: `open`, the nick, `close`, the text. Built
// in one buffer kept for the next line.
void MainLoop::printRemote(std::string_view open, std::string_view nick, std::string_view close,
                           std::string_view text) {
  setBlue();
  line_.assign(open);
  appendDisplayable(line_, nick);
  line_.append(close);
  appendDisplayable(line_, text);
  line_.push_back('\n');
  printText(line_);
}

// Hubs ban an address after a few wrong passwords, and the loop reconnects
// for ever: sending a rejected password again would soon get the machine
// banned. The hub ends a login left without a password by itself.
void MainLoop::answerPasswordRequest() {
  if (passwordRejected_) {
    setRed();
    printText("* Not sending the rejected password again.\n");
    return;
  }
  hub_->sendPassword(settings_.hubPassword);
}

// A hub may refuse in more than one way in the same login; one line says it.
void MainLoop::reportRejectedPassword() {
  if (passwordRejected_) return;
  passwordRejected_ = true;
  setRed();
  printText("* The hub rejected the password; check Pass in the DC section of corvane.conf.\n");
}

// Announcements that do not fit are counted, not printed one by one: a
// recheck of a thousand torrents would otherwise flood the console.
void MainLoop::announce(const std::string& text) {
  handOverHeld();
  if (held_.empty() && hub_ != nullptr && hub_->isConnected() && hub_->hasJoined()) {
    if (!hub_->sendChat(text)) ++dropped_;
    return;
  }
  if (held_.size() >= maxHeldAnnouncements) {
    ++dropped_;
    return;
  }
  held_.push_back(text);
}

// Checked before every text: a send can find the connection gone, and the
// client drops what it is given then.
void MainLoop::handOverHeld() {
  while (!held_.empty() && hub_ != nullptr && hub_->isConnected() && hub_->hasJoined()) {
    if (!hub_->sendChat(held_.front())) ++dropped_;
    held_.pop_front();
  }
}

}  // namespace corvane
