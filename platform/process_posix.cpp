#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/tick.h"

namespace corvane::platform {
namespace {

// The output end for the parent and the end the child writes to: a pipe,
// or the two sides of a new pseudo-terminal. False when neither could be
// made.
bool openOutput(bool onTerminal, int& parentEnd, int& childEnd) {
  if (!onTerminal) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    parentEnd = fds[0];
    childEnd = fds[1];
    return true;
  }
  parentEnd = posix_openpt(O_RDWR | O_NOCTTY);
  if (parentEnd < 0) return false;
  const char* name = nullptr;
  if (grantpt(parentEnd) == 0 && unlockpt(parentEnd) == 0) name = ptsname(parentEnd);
  childEnd = name != nullptr ? open(name, O_RDWR | O_NOCTTY) : -1;
  if (childEnd < 0) {
    close(parentEnd);
    return false;
  }
  return true;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeChild(const std::string& workingDirectory, const ChildOptions& options,
                              int childEnd, int errorFd, char* const* argv) {
  if (options.onTerminal) {
    // A session of its own with the terminal as its controlling terminal,
    // like a program started in a terminal window.
    setsid();
    ioctl(childEnd, TIOCSCTTY, 0);
    dup2(childEnd, STDIN_FILENO);
  }
  dup2(childEnd, STDOUT_FILENO);
  dup2(errorFd >= 0 ? errorFd : childEnd, STDERR_FILENO);
  // The signal mask and ignored signals are inherited across exec; the
  // child starts with neither, as from a shell.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  if (chdir(workingDirectory.c_str()) != 0) _exit(127);
  execv(argv[0], argv);
  _exit(127);
}

}  // namespace

ChildProcess::~ChildProcess() { terminate(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : process_(std::exchange(other.process_, -1)),
      outputPipe_(std::exchange(other.outputPipe_, -1)),
      running_(std::exchange(other.running_, false)),
      exitCode_(std::exchange(other.exitCode_, -1)),
      output_(std::move(other.output_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    terminate();
    process_ = std::exchange(other.process_, -1);
    outputPipe_ = std::exchange(other.outputPipe_, -1);
    running_ = std::exchange(other.running_, false);
    exitCode_ = std::exchange(other.exitCode_, -1);
    output_ = std::move(other.output_);
  }
  return *this;
}

bool ChildProcess::terminalsSupported() { return true; }

ChildProcess ChildProcess::start(const std::string& program, const std::string& workingDirectory,
                                 const ChildOptions& options) {
  ChildProcess child;
  // Everything the child needs is made before the fork.
  std::vector<std::string> words{program};
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int errorFd = -1;
  if (!options.errorFile.empty()) {
    errorFd = open(options.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errorFd < 0) return child;
  }
  int parentEnd = -1;
  int childEnd = -1;
  if (!openOutput(options.onTerminal, parentEnd, childEnd)) {
    if (errorFd >= 0) close(errorFd);
    return child;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(parentEnd);
    becomeChild(workingDirectory, options, childEnd, errorFd, argv.data());
  }
  close(childEnd);
  if (errorFd >= 0) close(errorFd);
  if (pid < 0) {
    close(parentEnd);
    return child;
  }
  fcntl(parentEnd, F_SETFL, fcntl(parentEnd, F_GETFL, 0) | O_NONBLOCK);
  child.process_ = pid;
  child.outputPipe_ = parentEnd;
  child.running_ = true;
  return child;
}

bool ChildProcess::isRunning() {
  if (running_) {
    int status = 0;
    if (waitpid(static_cast<pid_t>(process_), &status, WNOHANG) == static_cast<pid_t>(process_)) {
      running_ = false;
      process_ = -1;
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
  }
  return running_;
}

bool ChildProcess::readAvailable(std::uint32_t timeoutMs) {
  if (outputPipe_ < 0) return false;
  pollfd entry{static_cast<int>(outputPipe_), POLLIN, 0};
  if (poll(&entry, 1, static_cast<int>(timeoutMs)) <= 0) return true;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(static_cast<int>(outputPipe_), buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    // The end of a pipe, or EIO from a terminal whose other side has closed.
    close(static_cast<int>(outputPipe_));
    outputPipe_ = -1;
    return false;
  }
}

bool ChildProcess::readUntil(std::string_view marker, std::uint32_t timeoutMs) {
  const std::uint32_t start = tickCount();
  for (;;) {
    if (output_.find(marker) != std::string::npos) return true;
    const std::uint32_t spent = elapsedMs(start, tickCount());
    if (spent > timeoutMs) return false;
    if (!readAvailable(timeoutMs - spent)) return output_.find(marker) != std::string::npos;
  }
}

bool ChildProcess::waitForExit(std::uint32_t timeoutMs) {
  const std::uint32_t start = tickCount();
  // First the output, which closes when the child ends.
  while (outputPipe_ >= 0) {
    const std::uint32_t spent = elapsedMs(start, tickCount());
    if (spent > timeoutMs) return false;
    readAvailable(timeoutMs - spent);
  }
  if (!isRunning()) return true;
  // Then the end of the child itself, which follows at once; a process
  // descriptor becomes readable when it has ended.
  const std::uint32_t spent = elapsedMs(start, tickCount());
  if (spent > timeoutMs) return false;
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(process_), 0));
  if (ended >= 0) {
    pollfd entry{ended, POLLIN, 0};
    poll(&entry, 1, static_cast<int>(timeoutMs - spent));
    close(ended);
  }
  return !isRunning();
}

bool ChildProcess::requestStop(StopKind kind) {
  if (!isRunning()) return false;
  return kill(static_cast<pid_t>(process_), kind == StopKind::Interrupt ? SIGINT : SIGTERM) == 0;
}

void ChildProcess::terminate() {
  if (running_ && process_ > 0) {
    kill(static_cast<pid_t>(process_), SIGKILL);
    waitpid(static_cast<pid_t>(process_), nullptr, 0);
  }
  running_ = false;
  process_ = -1;
  if (outputPipe_ >= 0) {
    close(static_cast<int>(outputPipe_));
    outputPipe_ = -1;
  }
}

}  // namespace corvane::platform
