#include "platform/stop_signal.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>

namespace corvane::platform {
namespace {

// Set by the console's control handler, which the system runs on a thread
// of its own; read by the program's thread.
std::atomic<bool> stopSignalled{false};

// After a close or shutdown event the system ends the process as soon as
// the handler returns, and after a few seconds in any case. The handler
// therefore holds on for at most this long, while the program's thread sees
// the request (within a second), closes its connection and prints its last
// line; the end of `main` then ends the process and this wait with it.
constexpr DWORD closeGraceMs = 4000;

BOOL WINAPI noteStop(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      stopSignalled = true;
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      stopSignalled = true;
      Sleep(closeGraceMs);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

bool watchStopRequests() {
  // A parent may have started the program with Ctrl-C switched off.
  SetConsoleCtrlHandler(nullptr, FALSE);
  return SetConsoleCtrlHandler(noteStop, TRUE) != 0;
}

bool stopRequested() { return stopSignalled; }

}  // namespace corvane::platform
