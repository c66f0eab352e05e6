#pragma once
// A child process whose output is read back: used by the tests and the demo
// to run the corvane executable itself.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::platform {

class ChildProcess {
 public:
  ChildProcess() = default;
  // Ends the child if it still runs.
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` (a path) with no arguments in `workingDirectory`, its
  // standard output and error going into a pipe that `readUntil` reads.
  // Not running when the start failed.
  static ChildProcess start(const std::string& program, const std::string& workingDirectory);

  // True from a successful start until the child has been seen to end.
  bool isRunning();

  // Collects the child's output until it holds `marker`, the child ends or
  // `timeoutMs` passed. True when the marker is there.
  bool readUntil(std::string_view marker, std::uint32_t timeoutMs);

  // Everything the child wrote so far.
  const std::string& output() const { return output_; }

  // Ends the child at once and waits for it.
  void terminate();

 private:
  // One read of what is there; false once the pipe is closed.
  bool readAvailable(std::uint32_t timeoutMs);

  std::intptr_t process_ = -1;  // the OS's handle or id of the child
  std::intptr_t outputPipe_ = -1;
  bool running_ = false;
  std::string output_;
};

}  // namespace corvane::platform
