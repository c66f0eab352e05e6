#include "app/main_loop.h"

#include <algorithm>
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
  services.connectHub = [&settings] {
    return std::make_unique<HubClient>(settings.hubAddress, settings.hubPort, settings.hubNick);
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
  hub_ = services_.connectHub();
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
    const std::uint32_t budget = std::min(maxWaitMs, msUntilRefresh(services_.tick()));
    if (budget > 0) services_.waitForHub(*hub_, budget);
  }
  if (msUntilRefresh(services_.tick()) == 0) {
    lastRefresh_ = services_.tick();
    services_.refresh(previous_, *hub_);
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
        hub_->sendRaw(formatString("$MyPass %s|", settings_.hubPassword.c_str()));
        hub_->setPasswordSent();
        break;
      default:
        break;  // the client's trace and the user-list events are not shown
    }
  }
}

void MainLoop::reconnect() {
  setRed();
  printText("* Lost connection to the hub! Waiting to retry...\n");
  services_.sleep(reconnectPauseMs);
  printText("* Retrying connection...\n");
  hub_.reset();
  hub_ = services_.connectHub();
}

}  // namespace corvane
