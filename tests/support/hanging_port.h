#pragma once
// A loopback port whose connects never finish: its listener's queue of
// connections not yet accepted is full and never drained, so the system
// drops new connection requests without an answer, as a host that drops
// packets does. Every wait here is bounded.

#include <cstdint>
#include <vector>

#include "platform/listener.h"
#include "platform/socket.h"
#include "tests/support/blocking_socket.h"

namespace corvane::test {

class HangingPort {
 public:
  // Fills the queue, the smallest the system allows, so that few connects
  // fill it; `isValid` tells whether a connect now hangs.
  HangingPort() : listener_(platform::Listener::listenLoopback(0)) {
    if (!listener_.isValid()) return;
    platform::SocketAddress address;
    if (!platform::numericAddress(host(), listener_.port(), address)) return;
    for (int i = 0; i < 16 && !hangs_; ++i) {
      platform::Socket socket = platform::Socket::startConnect(address);
      waitForConnect(socket, 500);
      switch (socket.connectState()) {
        case platform::ConnectState::Connected:
          fillers_.push_back(std::move(socket));  // takes a place in the queue
          break;
        case platform::ConnectState::InProgress:
          hangs_ = true;  // the queue is full: this one was not answered
          break;
        case platform::ConnectState::Failed:
          return;
      }
    }
  }

  bool isValid() const { return hangs_; }
  std::uint16_t port() const { return listener_.port(); }
  const char* host() const { return "127.0.0.1"; }

 private:
  platform::Listener listener_;
  std::vector<platform::Socket> fillers_;
  bool hangs_ = false;
};

}  // namespace corvane::test
