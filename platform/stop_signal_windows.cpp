#include "platform/stop_signal.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>

#include "platform/stop_signal_windows.h"
#include "platform/waker.h"

namespace corvane::platform {
namespace {

// Set by the console's control handler, which the system runs on a thread
// of its own; read by the program's thread.
std::atomic<bool> stopSignalled{false};

// The handler wakes the program's socket wait through this waker: a console
// event cannot end a select by itself. Set once the waker is open, and the
// waker lasts until the process ends.
std::atomic<Waker*> stopWaker{nullptr};

Waker& openStopWaker() {
  static Waker waker;
  return waker;
}

// After a close or shutdown event the system ends the process as soon as
// the handler returns, and after a few seconds in any case. The handler
// therefore holds on for at most this long, while the program's thread,
// whose wait the request has ended, closes its connection and prints its
// last line; the end of `main` then ends the process and this wait with it.
constexpr DWORD closeGraceMs = 4000;

BOOL WINAPI noteStop(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      requestStop();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      requestStop();
      Sleep(closeGraceMs);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

bool watchStopRequests() {
  Waker& waker = openStopWaker();
  if (waker.isValid()) stopWaker = &waker;
  // A parent may have started the program with Ctrl-C switched off.
  SetConsoleCtrlHandler(nullptr, FALSE);
  return SetConsoleCtrlHandler(noteStop, TRUE) != 0;
}

bool stopRequested() { return stopSignalled; }

// The flag first: the thread the wake ends reads it next.
void requestStop() {
  stopSignalled = true;
  if (Waker* waker = stopWaker.load()) waker->wake();
}

const Socket* stopRequestSocket() {
  const Waker* waker = stopWaker.load();
  return waker != nullptr ? &waker->socket() : nullptr;
}

void takeStopRequestWake() {
  if (Waker* waker = stopWaker.load()) waker->drain();
}

const char* stopRequestNames() { return "Ctrl-C, Ctrl-Break or closing its window"; }

}  // namespace corvane::platform
