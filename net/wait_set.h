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

  // Wakes the wait when the connected `socket` is readable (`forRead`) or
  // writable (`forWrite`). A null socket, or one asked for neither, is
  // ignored.
  void addSocket(const platform::Socket* socket, bool forRead, bool forWrite);

  // Wakes the wait when the connect `socket` runs has finished, good or
  // bad. Only for a socket whose connect is in progress; a null one is
  // ignored.
  void addConnecting(const platform::Socket* socket);

  // Makes the wait end after `ms` at the latest (keeps an earlier end).
  void wakeWithin(std::uint32_t ms);

  std::uint32_t timeoutMs() const { return timeoutMs_; }
  std::size_t socketCount() const { return entries_.size(); }

  // Blocks until one of the sockets is ready as asked or the time-out has
  // passed; with no socket, waits for the time alone. A stop request ends it
  // early (see stop_signal.h). A time-out of 0 returns Ready at once.
  platform::WaitStatus wait() const;

 private:
  std::vector<platform::SocketWait> entries_;
  std::uint32_t timeoutMs_;
};

}  // namespace corvane
