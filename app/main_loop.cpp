#include "app/main_loop.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/console.h"
#include "app/format.h"
#include "app/private_messages.h"
#include "app/refresh.h"

namespace corvane {
namespace {

void setRed() { setConsoleColour(true, false, false, false); }
void setBlue() { setConsoleColour(false, false, true, false); }

}  // namespace

LoopServices systemLoopServices(const Settings& settings) {
  LoopServices services;
  services.tick = platform::tickCount;
  services.sleep = platform::sleepMs;
  services.waitForHub = [](HubClient& hub, std::uint32_t ms) { hub.waitForTraffic(ms); };
  services.connectHub = [&settings](const Clock& clock) {
    return std::make_unique<HubClient>(settings.hubAddress, settings.hubPort, settings.hubNick,
                                       clock);
  };
  services.refresh = refreshTorrents;
  services.privateMessage = handlePrivateMessage;
  return services;
}

void printBanner(const Settings& s) {
  setRed();
  printText(formatString("\nuTorrent: %s@%s:%d. -- Hub: %s@%s:%d.\n"
                         "* Torrents will refresh every %d minutes.\n"
                         "* You may minimise this window.\n\n",
                         s.webuiUser.c_str(), s.webuiAddress.c_str(), s.webuiPort,
                         s.hubNick.c_str(), s.hubAddress.c_str(), s.hubPort, s.refreshMinutes));
}

MainLoop::MainLoop(const Settings& settings, LoopServices services)
    : settings_(settings),
      services_(std::move(services)),
      // Unsigned arithmetic: a large or negative setting wraps, never overflows.
      refreshPeriodMs_(static_cast<std::uint32_t>(settings.refreshMinutes) * 60000u) {}

void MainLoop::start() {
  printText("* Connecting to DC hub... ");
  hub_ = services_.connectHub(services_.tick);
  printText("done.\n");
}

void MainLoop::runIteration() {
  hub_->pump();
  // Events are shown even when the connection has just closed: the last
  // ones may explain why.
  drainEvents();
  if (!hub_->isConnected()) {
    reconnect();
  } else {
    handOverHeld();
    // The client sends a paced text only when pumped: the wait ends in time
    // for the next iteration's pump to send it.
    const std::uint32_t budget =
        std::min({maxWaitMs, msUntilRefresh(services_.tick()), hub_->msUntilChatDue()});
    if (budget > 0) services_.waitForHub(*hub_, budget);
  }
  if (msUntilRefresh(services_.tick()) == 0) {
    lastRefresh_ = services_.tick();
    services_.refresh(previous_, [this](const std::string& text) { announce(text); });
  }
}

std::uint32_t MainLoop::effectivePeriod() const {
  return std::max(refreshPeriodMs_, minRefreshGapMs);
}

std::uint32_t MainLoop::msUntilRefresh(std::uint32_t now) const {
  const std::uint32_t elapsed = elapsedMs(lastRefresh_, now);
  const std::uint32_t period = effectivePeriod();
  return elapsed >= period ? 0 : period - elapsed;
}

void MainLoop::drainEvents() {
  for (;;) {
    const HubEvent event = hub_->nextEvent();
    switch (event.kind) {
      case HubEventKind::None:
        return;
      case HubEventKind::PublicChat:
        setBlue();
        printText(formatString("<%s> %s\n", displayable(event.name).c_str(),
                               displayable(event.text).c_str()));
        break;
      case HubEventKind::PrivateChat:
        setBlue();
        printText(formatString("<%s (private)> %s\n", displayable(event.name).c_str(),
                               displayable(event.text).c_str()));
        services_.privateMessage(event, *hub_);
        break;
      case HubEventKind::HubText:
        setBlue();
        printText(formatString("<DCHUB> %s\n", displayable(event.text).c_str()));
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

// Hubs ban an address after a few wrong passwords, and the loop reconnects
// for ever: sending a rejected password again would soon get the machine
// banned. The hub ends a login left without a password by itself.
void MainLoop::answerPasswordRequest() {
  if (passwordRejected_) {
    setRed();
    printText("* Not sending the rejected password again.\n");
    return;
  }
  hub_->sendRaw(formatString("$MyPass %s|", settings_.hubPassword.c_str()));
  hub_->setPasswordSent();
}

// A hub may refuse in more than one way in the same login; one line says it.
void MainLoop::reportRejectedPassword() {
  if (passwordRejected_) return;
  passwordRejected_ = true;
  setRed();
  printText("* The hub rejected the password; check Pass in the DC section of corvane.conf.\n");
}

void MainLoop::reconnect() {
  setRed();
  printText("* Lost connection to the hub! Waiting to retry...\n");
  // The old client's unsent texts were announced before anything kept since.
  keepUnsent(hub_->takeUnsentChat());
  services_.sleep(reconnectPauseMs);
  printText("* Retrying connection...\n");
  hub_.reset();
  hub_ = services_.connectHub(services_.tick);
}

void MainLoop::announce(const std::string& text) {
  held_.push_back(text);
  dropOverflow();
  handOverHeld();
}

void MainLoop::keepUnsent(std::deque<std::string> unsent) {
  held_.insert(held_.begin(), std::make_move_iterator(unsent.begin()),
               std::make_move_iterator(unsent.end()));
  dropOverflow();
}

void MainLoop::dropOverflow() {
  while (held_.size() > maxHeldAnnouncements) {
    setRed();
    printText(formatString("* More than %zu announcements wait for the hub; dropped the oldest: %s\n",
                           maxHeldAnnouncements, displayable(held_.front()).c_str()));
    held_.pop_front();
  }
}

// Checked before every text: a send can find the connection gone, and the
// client drops what it is given then.
void MainLoop::handOverHeld() {
  while (!held_.empty() && hub_->isConnected() && hub_->hasJoined()) {
    hub_->sendChat(held_.front());
    held_.pop_front();
  }
}

}  // namespace corvane
