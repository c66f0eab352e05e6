#pragma once
// Waiting on a hub client over a real socket, the way the program's loop
// does: one wait on everything the client is waiting for.

#include <cstdint>

#include "hub/hub_session.h"
#include "net/wait_set.h"

namespace corvane::test {

// Blocks until the hub sent something (or closed), queued output can move,
// a paced text falls due, or `timeoutMs` passed. Returns at once when the
// client is disconnected.
inline void waitForTraffic(const HubSession& client, std::uint32_t timeoutMs) {
  if (!client.isConnected()) return;
  WaitSet set(timeoutMs);
  client.addWaits(set);
  set.wait();
}

}  // namespace corvane::test
