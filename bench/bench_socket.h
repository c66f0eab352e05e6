#pragma once
// Blocking helpers over a platform socket for the benchmarks' stand-in
// peers: each gives up after its bound.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/socket.h"
#include "platform/tick.h"
#include "tests/support/blocking_socket.h"

namespace corvane::bench {

// Sends all of `bytes`; false when the peer is gone or `boundMs` passed.
inline bool sendAll(platform::Socket& socket, const std::string& bytes, std::uint32_t boundMs) {
  std::size_t sent = 0;
  const std::uint32_t start = platform::tickCount();
  while (sent < bytes.size()) {
    if (elapsedMs(start, platform::tickCount()) > boundMs) return false;
    const platform::IoResult r = socket.send(bytes.data() + sent, bytes.size() - sent);
    if (r.status == platform::IoStatus::Done) sent += r.count;
    if (r.status == platform::IoStatus::Failed || r.status == platform::IoStatus::Closed) {
      return false;
    }
    if (r.status == platform::IoStatus::WouldBlock) test::waitForSocket(socket, true, 100);
  }
  return true;
}

// Reads until `received` holds `marker`; false when the peer closes first
// or `boundMs` passed.
inline bool readUntil(platform::Socket& socket, std::string& received, const std::string& marker,
                      std::uint32_t boundMs) {
  const std::uint32_t start = platform::tickCount();
  char buffer[4096];
  while (received.find(marker) == std::string::npos) {
    if (elapsedMs(start, platform::tickCount()) > boundMs) return false;
    test::waitForSocket(socket, false, 100);
    const platform::IoResult r = socket.receive(buffer, sizeof buffer);
    if (r.status == platform::IoStatus::Done) received.append(buffer, r.count);
    if (r.status == platform::IoStatus::Closed || r.status == platform::IoStatus::Failed) {
      return false;
    }
  }
  return true;
}

}  // namespace corvane::bench
