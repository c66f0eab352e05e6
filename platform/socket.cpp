// The parts of a socket that are alike on every system: they use only the
// operations the per-OS sources give.

#include "platform/socket.h"

#include <utility>

namespace corvane::platform {

Socket::Socket(std::uintptr_t handle, bool ownsSession) : handle_(handle), ownsSession_(ownsSession) {}

Socket::~Socket() {
  close();
  releaseSession();
}

Socket::Socket(Socket&& other) noexcept
    : handle_(std::exchange(other.handle_, invalidHandle)),
      ownsSession_(std::exchange(other.ownsSession_, false)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    close();
    releaseSession();
    handle_ = std::exchange(other.handle_, invalidHandle);
    ownsSession_ = std::exchange(other.ownsSession_, false);
  }
  return *this;
}

Socket Socket::connectTcp(const std::string& host, std::uint16_t port) {
  SocketAddress address;
  if (!numericAddress(host, port, address)) {
    const std::vector<SocketAddress> found = resolveHost(host, port);
    if (found.empty()) return Socket();
    address = found.front();
  }
  Socket socket = startConnect(address);
  ConnectState state = socket.connectState();
  while (state == ConnectState::InProgress) {
    socket.waitForConnect(1000);
    state = socket.connectState();
  }
  return state == ConnectState::Connected ? std::move(socket) : Socket();
}

bool Socket::isValid() const { return handle_ != invalidHandle; }

WaitStatus Socket::wait(bool forWrite, std::uint32_t timeoutMs) {
  if (!isValid()) return WaitStatus::Failed;
  const SocketWait entry{this, true, forWrite, false};
  return waitForSockets(&entry, 1, timeoutMs);
}

WaitStatus Socket::waitForConnect(std::uint32_t timeoutMs) {
  if (!isValid()) return WaitStatus::Failed;
  const SocketWait entry{this, false, false, true};
  return waitForSockets(&entry, 1, timeoutMs);
}

}  // namespace corvane::platform
