// The parts of the listener that are alike on every system.

#include "platform/listener.h"

#include <utility>

namespace corvane::platform {

Listener::~Listener() = default;

Listener::Listener(Listener&& other) noexcept
    : socket_(std::move(other.socket_)), port_(std::exchange(other.port_, 0)) {}

Listener& Listener::operator=(Listener&& other) noexcept {
  socket_ = std::move(other.socket_);
  port_ = std::exchange(other.port_, 0);
  return *this;
}

bool Listener::isValid() const { return socket_.isValid(); }

std::uint16_t Listener::port() const { return isValid() ? port_ : 0; }

}  // namespace corvane::platform
