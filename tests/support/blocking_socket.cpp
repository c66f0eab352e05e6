#include "tests/support/blocking_socket.h"

#include <utility>
#include <vector>

#include "platform/tick.h"

namespace corvane::test {

platform::Socket connectTcp(const std::string& host, std::uint16_t port, std::uint32_t timeoutMs) {
  platform::SocketAddress address;
  if (!platform::numericAddress(host, port, address)) {
    const std::vector<platform::SocketAddress> found = platform::resolveHost(host, port);
    if (found.empty()) return platform::Socket();
    address = found.front();
  }
  platform::Socket socket = platform::Socket::startConnect(address);
  const std::uint32_t start = platform::tickCount();
  platform::ConnectState state = socket.connectState();
  while (state == platform::ConnectState::InProgress) {
    const std::uint32_t left = msLeft(start, platform::tickCount(), timeoutMs);
    if (left == 0) return platform::Socket();
    waitForConnect(socket, left);
    state = socket.connectState();
  }
  return state == platform::ConnectState::Connected ? std::move(socket) : platform::Socket();
}

std::unique_ptr<ByteChannel> connectSocketChannel(const std::string& host, int port) {
  platform::Socket socket = connectTcp(host, static_cast<std::uint16_t>(port & 0xFFFF));
  if (!socket.isValid()) return nullptr;
  return socketChannel(std::move(socket));
}

platform::WaitStatus waitForConnect(const platform::Socket& socket, std::uint32_t timeoutMs) {
  if (!socket.isValid()) return platform::WaitStatus::Failed;
  const platform::SocketWait entry{&socket, false, false, true};
  return platform::waitForSockets(&entry, 1, timeoutMs);
}

platform::WaitStatus waitForSocket(const platform::Socket& socket, bool forWrite,
                                   std::uint32_t timeoutMs) {
  if (!socket.isValid()) return platform::WaitStatus::Failed;
  const platform::SocketWait entry{&socket, true, forWrite, false};
  return platform::waitForSockets(&entry, 1, timeoutMs);
}

}  // namespace corvane::test
