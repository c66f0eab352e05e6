#pragma once
// Waiting on one connection over a real socket, the way the program's loop
// does: one wait on everything the connection waits for.

#include <cstdint>

#include "net/tcp_connection.h"
#include "net/wait_set.h"
#include "platform/socket.h"

namespace corvane::test {

// Blocks until what the connection's `addWaits` names has happened (bytes
// or the close arrived, queued output can move, the look-up or a connect
// attempt ended, the next attempt or the connect's bound is due) or
// `timeoutMs` passed. Failed at once when the connection is not open.
inline platform::WaitStatus waitForTraffic(const TcpConnection& connection,
                                           std::uint32_t timeoutMs) {
  if (!connection.isOpen()) return platform::WaitStatus::Failed;
  WaitSet set(timeoutMs);
  connection.addWaits(set);
  return set.wait();
}

}  // namespace corvane::test
