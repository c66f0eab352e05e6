#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/tick.h"

namespace corvane::platform {

ChildProcess::~ChildProcess() { terminate(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : process_(std::exchange(other.process_, -1)),
      outputPipe_(std::exchange(other.outputPipe_, -1)),
      running_(std::exchange(other.running_, false)),
      output_(std::move(other.output_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    terminate();
    process_ = std::exchange(other.process_, -1);
    outputPipe_ = std::exchange(other.outputPipe_, -1);
    running_ = std::exchange(other.running_, false);
    output_ = std::move(other.output_);
  }
  return *this;
}

ChildProcess ChildProcess::start(const std::string& program, const std::string& workingDirectory) {
  ChildProcess child;
  int fds[2];
  if (pipe(fds) != 0) return child;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return child;
  }
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    if (chdir(workingDirectory.c_str()) != 0) _exit(127);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL, 0) | O_NONBLOCK);
  child.process_ = pid;
  child.outputPipe_ = fds[0];
  child.running_ = true;
  return child;
}

bool ChildProcess::isRunning() {
  if (running_) {
    int status = 0;
    if (waitpid(static_cast<pid_t>(process_), &status, WNOHANG) == static_cast<pid_t>(process_)) {
      running_ = false;
      process_ = -1;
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
