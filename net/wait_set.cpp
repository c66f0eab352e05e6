#include "net/wait_set.h"

namespace corvane {

void WaitSet::addSocket(const platform::Socket* socket, bool forRead, bool forWrite) {
  if (socket == nullptr || (!forRead && !forWrite)) return;
  entries_.push_back(platform::SocketWait{socket, forRead, forWrite, false});
}

void WaitSet::addConnecting(const platform::Socket* socket) {
  if (socket == nullptr) return;
  entries_.push_back(platform::SocketWait{socket, false, false, true});
}

void WaitSet::wakeWithin(std::uint32_t ms) {
  if (ms < timeoutMs_) timeoutMs_ = ms;
}

platform::WaitStatus WaitSet::wait() const {
  // Something is due now: no need to ask the system.
  if (timeoutMs_ == 0) return platform::WaitStatus::Ready;
  return platform::waitForSockets(entries_.data(), entries_.size(), timeoutMs_);
}

}  // namespace corvane
