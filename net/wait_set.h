#pragma once
// What one wait of the program's loop waits for: the sockets that may wake
// it, each for reading and or writing, and the earliest moment it must end.
// Every part of the loop adds what it needs; the loop then waits once.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/socket.h"

namespace corvane {

class WaitSet {
 public:
  // A wait that ends after `longestMs` at the latest.
  explicit WaitSet(std::uint32_t longestMs) : timeoutMs_(longestMs) {}

  // Wakes the wait when `socket` is readable (`forRead`) or writable
  // (`forWrite`, which also reports the end of a connect). A null socket,
  // or one asked for neither, is ignored.
  void addSocket(const platform::Socket* socket, bool forRead, bool forWrite);

  // Makes the wait end after `ms` at the latest (keeps an earlier end).
  void wakeWithin(std::uint32_t ms);

  std::uint32_t timeoutMs() const { return timeoutMs_; }
  std::size_t socketCount() const { return entries_.size(); }

  // Blocks until one of the sockets is ready as asked or the time-out has
  // passed; with no socket, sleeps for the time-out. May end early when the
  // process receives a signal. A time-out of 0 returns Ready at once.
  platform::WaitStatus wait() const;

 private:
  std::vector<platform::SocketWait> entries_;
  std::uint32_t timeoutMs_;
};

}  // namespace corvane
