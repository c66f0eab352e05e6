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
      ownsSession_(std::exchange(other.ownsSession_, false)),
      failure_(std::exchange(other.failure_, ConnectFailure::None)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    close();
    releaseSession();
    handle_ = std::exchange(other.handle_, invalidHandle);
    ownsSession_ = std::exchange(other.ownsSession_, false);
    failure_ = std::exchange(other.failure_, ConnectFailure::None);
  }
  return *this;
}

bool Socket::isValid() const { return handle_ != invalidHandle; }

Socket Socket::failedWith(ConnectFailure failure) {
  Socket failed;
  failed.failure_ = failure;
  return failed;
}

}  // namespace corvane::platform
