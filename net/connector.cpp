#include "net/connector.h"

#include <utility>

#include "net/connect_failure.h"
#include "platform/tick.h"

namespace corvane {

Connector::Connector(std::vector<platform::SocketAddress> addresses, std::uint32_t now)
    : addresses_(interleaveFamilies(std::move(addresses))), lastStart_(now) {
  if (addresses_.empty()) failure_ = platform::ConnectFailure::NoSuchHost;
  startDue(now);
}

Connector::~Connector() = default;

void Connector::startDue(std::uint32_t now) {
  while (next_ < addresses_.size() && attempts_.size() < maxAttemptsAtOnce &&
         (nextDue_ || attempts_.empty() || elapsedMs(lastStart_, now) >= attemptDelayMs)) {
    platform::Socket attempt = platform::Socket::startConnect(addresses_[next_++]);
    lastStart_ = now;
    // A connect refused at once gives its turn to the next address now.
    nextDue_ = !attempt.isValid();
    if (attempt.isValid()) {
      attempts_.push_back(std::move(attempt));
    } else {
      noteFailure(attempt.connectFailure());
    }
  }
}

void Connector::noteFailure(platform::ConnectFailure failure) {
  // A failed attempt always has a cause; Other should the system not say.
  if (failure == platform::ConnectFailure::None) failure = platform::ConnectFailure::Other;
  failure_ = moreTelling(failure_, failure);
}

platform::ConnectState Connector::moveOn(std::uint32_t now) {
  if (won_) return platform::ConnectState::Connected;
  for (;;) {
    startDue(now);
    bool failed = false;
    for (std::size_t i = 0; i < attempts_.size();) {
      switch (attempts_[i].connectState()) {
        case platform::ConnectState::Connected:
          connected_ = std::move(attempts_[i]);
          attempts_.clear();  // the others lost the race: closed here
          won_ = true;
          return platform::ConnectState::Connected;
        case platform::ConnectState::Failed:
          noteFailure(attempts_[i].connectFailure());
          attempts_.erase(attempts_.begin() + static_cast<std::ptrdiff_t>(i));
          nextDue_ = true;  // a failure does not wait for the delay
          failed = true;
          break;
        case platform::ConnectState::InProgress:
          ++i;
          break;
      }
    }
    // A failure made the next address due: start it and look again, as a
    // connect on the same machine may finish at once.
    if (!failed || next_ >= addresses_.size()) break;
  }
  if (attempts_.empty() && next_ >= addresses_.size()) return platform::ConnectState::Failed;
  return platform::ConnectState::InProgress;
}

platform::Socket Connector::takeConnected() { return std::move(connected_); }

void Connector::addWaits(WaitSet& set, std::uint32_t now) const {
  if (won_) return;
  for (const platform::Socket& attempt : attempts_) set.addConnecting(&attempt);
  if (next_ < addresses_.size()) {
    set.wakeWithin(nextDue_ ? 0 : msLeft(lastStart_, now, attemptDelayMs));
  }
}

std::vector<platform::SocketAddress> interleaveFamilies(std::vector<platform::SocketAddress> addresses) {
  if (addresses.empty()) return addresses;
  const bool firstIsIpv6 = platform::isIpv6(addresses.front());
  std::vector<platform::SocketAddress> first;
  std::vector<platform::SocketAddress> other;
  for (const platform::SocketAddress& address : addresses) {
    (platform::isIpv6(address) == firstIsIpv6 ? first : other).push_back(address);
  }
  std::vector<platform::SocketAddress> result;
  result.reserve(addresses.size());
  for (std::size_t i = 0; i < first.size() || i < other.size(); ++i) {
    if (i < first.size()) result.push_back(first[i]);
    if (i < other.size()) result.push_back(other[i]);
  }
  return result;
}

}  // namespace corvane
