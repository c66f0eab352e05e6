#pragma once
// A listening socket on the loopback address, for the test tree, the
// benchmarks and the demo's stand-ins.

#include <cstdint>

#include "platform/socket.h"

namespace corvane::platform {

class Listener {
 public:
  Listener() = default;
  ~Listener();
  Listener(Listener&& other) noexcept;
  Listener& operator=(Listener&& other) noexcept;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds 127.0.0.1 (or ::1 when `ipv6`) on a port chosen by the system and
  // listens with room for `backlog` connections not yet accepted. Not valid
  // on failure (for ::1 also when the machine has no IPv6 loopback).
  static Listener listenLoopback(int backlog = 16, bool ipv6 = false);

  bool isValid() const;
  // The bound port; 0 when not valid.
  std::uint16_t port() const;

  // Waits at most `timeoutMs` for a connection and accepts it as a
  // non-blocking socket; not valid on time-out or failure.
  Socket accept(std::uint32_t timeoutMs);

 private:
  Socket socket_;
  std::uint16_t port_ = 0;
};

}  // namespace corvane::platform
