#pragma once
// For the tests that run real peers installed on the machine (uhub,
// stunnel): whether a missing one fails the run, and a port to give a peer
// that takes its port from its configuration and cannot be asked for
// port 0.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/listener.h"

namespace corvane::test {

// True under CI=true, where every peer must be installed: a test skipped
// there would hide a missing install step.
inline bool ciRequiresEverything() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

// A free loopback port: one the system just gave out and took back.
inline std::uint16_t freeLoopbackPort() {
  platform::Listener listener = platform::Listener::listenLoopback();
  return listener.port();
}

}  // namespace corvane::test
