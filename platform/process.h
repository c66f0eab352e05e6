#pragma once
// A child process whose output is read back: used by the tests and the demo
// to run the corvane executable itself.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

// How a child is started.
struct ChildOptions {
  // Its arguments after the program name, each passed as it stands.
  std::vector<std::string> arguments;
  // Where its standard error goes: empty joins it to the output that
  // `readUntil` reads; otherwise the file at this path, created or emptied.
  std::string errorFile;
  // Its standard input, output and error on a terminal of its own (a new
  // pseudo-terminal) instead of pipes, so that it sees an interactive
  // console. Only where `terminalsSupported` says so.
  bool onTerminal = false;
};

// The ways `ChildProcess::requestStop` asks a child to stop.
enum class StopKind {
  Interrupt,  // SIGINT on Linux; Ctrl-C on Windows
  Terminate,  // SIGTERM on Linux (what service managers send); Ctrl-Break on
              // Windows, Ctrl-C where Ctrl-Break cannot be sent (under Wine)
};

class ChildProcess {
 public:
  ChildProcess() = default;
  // Ends the child if it still runs.
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` (a path) in `workingDirectory`, its standard output
  // (and, unless `options` say otherwise, its standard error) going into a
  // pipe that `readUntil` reads. Not running when the start failed.
  static ChildProcess start(const std::string& program, const std::string& workingDirectory,
                            const ChildOptions& options = {});

  // Whether `ChildOptions::onTerminal` can be had on this system (not on
  // Windows).
  static bool terminalsSupported();

  // True from a successful start until the child has been seen to end.
  bool isRunning();

  // Collects the child's output until it holds `marker`, the child ends or
  // `timeoutMs` passed. True when the marker is there.
  bool readUntil(std::string_view marker, std::uint32_t timeoutMs);

  // Collects the child's output until the child has ended and its output is
  // closed, or `timeoutMs` passed. True when it ended within the time;
  // `exitCode` then tells how.
  bool waitForExit(std::uint32_t timeoutMs);

  // Everything the child wrote so far.
  const std::string& output() const { return output_; }

  // How the child ended, once it has been seen to end: its exit status, or
  // -1 when a signal ended it or it has not been seen to end.
  int exitCode() const { return exitCode_; }

  // Asks a running child to stop, as a user or a service manager would.
  // False when the request could not be delivered (the child is not
  // running). Does not wait. On Windows the calling process leaves its own
  // console for it (each child has a console of its own, without a window)
  // and from then on ignores console events.
  bool requestStop(StopKind kind);

  // Ends the child at once and waits for it.
  void terminate();

 private:
  // One read of what is there; false once the pipe is closed.
  bool readAvailable(std::uint32_t timeoutMs);

  std::intptr_t process_ = -1;  // the OS's handle or id of the child
  std::intptr_t outputPipe_ = -1;
  bool running_ = false;
  int exitCode_ = -1;
  std::string output_;
};

}  // namespace corvane::platform
