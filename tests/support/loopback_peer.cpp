#include "tests/support/loopback_peer.h"

#include "platform/tick.h"
#include "tests/support/blocking_socket.h"

namespace corvane::test {

LoopbackPeer::LoopbackPeer(bool ipv6) : listener_(platform::Listener::listenLoopback(16, ipv6)) {}

bool LoopbackPeer::accept(std::uint32_t timeoutMs) {
  client_ = listener_.accept(timeoutMs);
  received_.clear();
  clientClosed_ = false;
  return client_.isValid();
}

bool LoopbackPeer::send(std::string_view bytes, std::uint32_t timeoutMs) {
  const std::uint32_t start = platform::tickCount();
  while (!bytes.empty()) {
    const platform::IoResult r = client_.send(bytes.data(), bytes.size());
    if (r.status == platform::IoStatus::Done) {
      bytes.remove_prefix(r.count);
      continue;
    }
    if (r.status != platform::IoStatus::WouldBlock) return false;
    const std::uint32_t spent = elapsedMs(start, platform::tickCount());
    if (spent > timeoutMs) return false;
    waitForSocket(client_, true, timeoutMs - spent);
  }
  return true;
}

bool LoopbackPeer::readAvailable() {
  char buffer[65536];
  for (;;) {
    const platform::IoResult r = client_.receive(buffer, sizeof buffer);
    if (r.status == platform::IoStatus::Done) {
      received_.append(buffer, r.count);
      continue;
    }
    if (r.status == platform::IoStatus::WouldBlock) return true;
    clientClosed_ = true;
    return false;
  }
}

bool LoopbackPeer::receiveUntil(std::string_view marker, std::uint32_t timeoutMs) {
  const std::uint32_t start = platform::tickCount();
  for (;;) {
    const bool open = !clientClosed_ && readAvailable();
    if (received_.find(marker) != std::string::npos) return true;
    const std::uint32_t spent = elapsedMs(start, platform::tickCount());
    if (!open || spent > timeoutMs) return false;
    waitForSocket(client_, false, timeoutMs - spent);
  }
}

void LoopbackPeer::receiveSome(std::uint32_t timeoutMs) {
  if (clientClosed_) return;
  if (waitForSocket(client_, false, timeoutMs) == platform::WaitStatus::Ready) readAvailable();
}

bool LoopbackPeer::waitForClose(std::uint32_t timeoutMs) {
  const std::uint32_t start = platform::tickCount();
  while (!clientClosed_) {
    if (!readAvailable()) break;
    const std::uint32_t spent = elapsedMs(start, platform::tickCount());
    if (spent > timeoutMs) return false;
    waitForSocket(client_, false, timeoutMs - spent);
  }
  return true;
}

std::string LoopbackPeer::takeReceived() {
  std::string taken;
  taken.swap(received_);
  return taken;
}

void LoopbackPeer::closeClient() { client_.close(); }

}  // namespace corvane::test
