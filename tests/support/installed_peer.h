#pragma once
// For the tests that run real peers installed on the machine (uhub,
// stunnel): whether a missing one fails the run, a port to give a peer
// that takes its port from its configuration and cannot be asked for
// port 0, and the peer's process in a scratch folder of its own.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/listener.h"
#include "platform/process.h"
#include "tests/support/scratch_folder.h"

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

// An installed peer run for one test in a scratch folder of its own (its
// configuration files go there), on `port` when its owner gives it one;
// stopped by its process ID when this goes: asked to end, and ended when
// it has not within 5 s.
struct RunningPeer {
  ScratchFolder folder;
  platform::ChildProcess process;
  std::uint16_t port = 0;

  RunningPeer() = default;
  RunningPeer(const RunningPeer&) = delete;
  RunningPeer& operator=(const RunningPeer&) = delete;

  // Starts `program` in the folder with `arguments`, its error output
  // joined to its output; true once that output shows `ready`, within 5 s.
  bool run(const std::string& program, std::vector<std::string> arguments,
           std::string_view ready) {
    process = platform::ChildProcess::start(program, folder.path().string(),
                                            {std::move(arguments), "", false});
    return process.readUntil(ready, 5000);
  }

  ~RunningPeer() {
    if (process.isRunning()) {
      process.requestStop(platform::StopKind::Terminate);
      if (!process.waitForExit(5000)) process.terminate();
    }
  }
};

}  // namespace corvane::test
