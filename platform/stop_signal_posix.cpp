#include "platform/stop_signal.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>

#include "platform/stop_signal_posix.h"

namespace corvane::platform {
namespace {

// Written by the signal handler, read by the program: a signal handler can
// reach nothing but a variable of static storage, and of those only a
// volatile sig_atomic_t is safe to write there.
volatile std::sig_atomic_t stopSignalled = 0;

void noteStop(int) { stopSignalled = 1; }

}  // namespace

// The stop signals are blocked from here on, in this thread and in every
// thread it starts later (they inherit the mask), and only a socket wait
// lets them through, in the same step as it starts waiting (ppoll). So a
// request never lands on a look-up thread, where it would not end the
// loop's wait, and one that comes while the program works stays pending
// and ends its next wait at once, instead of being noted just after the
// loop looked and sleeping through a whole wait.
bool watchStopRequests() {
  struct sigaction action {};
  action.sa_handler = noteStop;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: the wait in progress returns with EINTR.
  action.sa_flags = 0;
  sigset_t held;
  sigemptyset(&held);
  bool watched = true;
  for (int signal : stopSignals) {
    watched = sigaction(signal, &action, nullptr) == 0 && watched;
    sigaddset(&held, signal);
  }
  if (!watched) {
    // Nothing would note them: leave them to end the process, and unblocked,
    // as whatever started the program may have passed them on blocked.
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
    return false;
  }
  pthread_sigmask(SIG_BLOCK, &held, nullptr);
  return true;
}

bool stopRequested() { return stopSignalled != 0; }

// To the process, not to the calling thread: every thread holds the signal
// back, so one meant for a thread that is not the loop's would stay pending
// there and never end the loop's wait.
void requestStop() { kill(getpid(), SIGTERM); }

const char* stopRequestNames() { return "Ctrl-C, SIGINT or SIGTERM"; }

}  // namespace corvane::platform
