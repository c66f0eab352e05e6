#include "platform/process.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <string>
#include <utility>

#include "platform/tick.h"

namespace corvane::platform {
namespace {

HANDLE handleOf(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
std::intptr_t valueOf(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }
bool isSet(std::intptr_t value) {
  return value != -1 && value != 0;  // -1 is also INVALID_HANDLE_VALUE
}

// A pipe whose reading end allows overlapped reads, so that a read can wait
// with a time-out; anonymous pipes cannot. The writing end is inheritable.
bool createOutputPipe(HANDLE& readEnd, HANDLE& writeEnd) {
  static std::atomic<unsigned> serial{0};
  const std::string name = "\\\\.\\pipe\\corvane-child-" + std::to_string(GetCurrentProcessId()) +
                           "-" + std::to_string(serial.fetch_add(1)) + "-" +
                           std::to_string(GetTickCount());
  readEnd = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                             PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  if (readEnd == INVALID_HANDLE_VALUE) return false;
  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof inherit;
  inherit.bInheritHandle = TRUE;
  writeEnd = CreateFileA(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (writeEnd == INVALID_HANDLE_VALUE) {
    CloseHandle(readEnd);
    return false;
  }
  return true;
}

// One argument as the C run-time of the child splits it again: quoted when
// it is empty or holds a blank, tab or quote; a quote and the backslashes
// before it escaped, as are backslashes before the closing quote.
std::string quotedArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(2 * backslashes, '\\');
  quoted.push_back('"');
  return quoted;
}

// An inheritable handle for writing the file at `path`, created or emptied.
HANDLE openErrorFile(const std::string& path) {
  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof inherit;
  inherit.bInheritHandle = TRUE;
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Console events this process receives while it sends one to a child.
BOOL WINAPI ignoreConsoleEvent(DWORD) { return TRUE; }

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

bool ChildProcess::terminalsSupported() { return false; }

ChildProcess ChildProcess::start(const std::string& program, const std::string& workingDirectory,
                                 const ChildOptions& options) {
  ChildProcess child;
  if (options.onTerminal) return child;
  HANDLE errorEnd = INVALID_HANDLE_VALUE;
  if (!options.errorFile.empty()) {
    errorEnd = openErrorFile(options.errorFile);
    if (errorEnd == INVALID_HANDLE_VALUE) return child;
  }
  HANDLE readEnd = INVALID_HANDLE_VALUE;
  HANDLE writeEnd = INVALID_HANDLE_VALUE;
  if (!createOutputPipe(readEnd, writeEnd)) {
    if (errorEnd != INVALID_HANDLE_VALUE) CloseHandle(errorEnd);
    return child;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = errorEnd != INVALID_HANDLE_VALUE ? errorEnd : writeEnd;
  std::string commandLine = quotedArgument(program);
  for (const std::string& argument : options.arguments) commandLine += " " + quotedArgument(argument);
  // A console of its own, so that a Ctrl-C or Ctrl-Break can be sent to it
  // alone, and one without a window: the console's host inherits the
  // child's handles, and a window, even a hidden one, starts a desktop
  // process that inherits them from the host and lives on for seconds
  // after the last window closes (under Wine for as long as any console
  // window of any process is open), holding the output pipe open long
  // after the child has ended.
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, workingDirectory.c_str(),
                                      &startup, &info);
  // Only the child and its console's host keep the writing ends, so the pipe
  // ends with them.
  CloseHandle(writeEnd);
  if (errorEnd != INVALID_HANDLE_VALUE) CloseHandle(errorEnd);
  if (!started) {
    CloseHandle(readEnd);
    return child;
  }
  CloseHandle(info.hThread);
  child.process_ = valueOf(info.hProcess);
  child.outputPipe_ = valueOf(readEnd);
  child.running_ = true;
  return child;
}

bool ChildProcess::isRunning() {
  if (running_ && WaitForSingleObject(handleOf(process_), 0) == WAIT_OBJECT_0) {
    running_ = false;
    DWORD code = 0;
    exitCode_ = GetExitCodeProcess(handleOf(process_), &code) ? static_cast<int>(code) : -1;
    CloseHandle(handleOf(process_));
    process_ = -1;
  }
  return running_;
}

bool ChildProcess::readAvailable(std::uint32_t timeoutMs) {
  if (!isSet(outputPipe_)) return false;
  const HANDLE pipe = handleOf(outputPipe_);
  OVERLAPPED pending{};
  pending.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (pending.hEvent == nullptr) return false;
  char buffer[4096];
  DWORD count = 0;
  bool ok = ReadFile(pipe, buffer, sizeof buffer, nullptr, &pending) != 0;
  if (!ok && GetLastError() == ERROR_IO_PENDING) {
    if (WaitForSingleObject(pending.hEvent, timeoutMs) != WAIT_OBJECT_0) {
      // Nothing within the time: withdraw the read. Bytes that arrived in
      // the meantime are still delivered by the result below.
      CancelIoEx(pipe, &pending);
    }
    ok = GetOverlappedResult(pipe, &pending, &count, TRUE) != 0;
    if (!ok && GetLastError() == ERROR_OPERATION_ABORTED) {
      CloseHandle(pending.hEvent);
      return true;
    }
  } else if (ok) {
    ok = GetOverlappedResult(pipe, &pending, &count, TRUE) != 0;
  }
  CloseHandle(pending.hEvent);
  if (ok) {
    output_.append(buffer, count);
    return true;
  }
  // The child and every copy of the writing end are gone.
  CloseHandle(pipe);
  outputPipe_ = -1;
  return false;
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
  // First the output, which closes when the child ends, then the child.
  while (isSet(outputPipe_)) {
    const std::uint32_t spent = elapsedMs(start, tickCount());
    if (spent > timeoutMs) return false;
    readAvailable(timeoutMs - spent);
  }
  if (!isRunning()) return true;
  const std::uint32_t spent = elapsedMs(start, tickCount());
  if (spent > timeoutMs) return false;
  WaitForSingleObject(handleOf(process_), timeoutMs - spent);
  return !isRunning();
}

bool ChildProcess::requestStop(StopKind kind) {
  if (!isRunning()) return false;
  // A console event goes to the processes on the sender's console: this
  // one joins the child's console for the moment (leaving its own, if it
  // had one) and lets the event pass by itself.
  SetConsoleCtrlHandler(ignoreConsoleEvent, TRUE);
  FreeConsole();
  if (!AttachConsole(GetProcessId(handleOf(process_)))) return false;
  // Wine sends only Ctrl-C; where Ctrl-Break is refused, Ctrl-C stands in.
  BOOL sent = kind == StopKind::Terminate && GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
  if (!sent) sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  FreeConsole();
  return sent != 0;
}

void ChildProcess::terminate() {
  if (isSet(process_)) {
    if (running_) {
      TerminateProcess(handleOf(process_), 1);
      WaitForSingleObject(handleOf(process_), INFINITE);
    }
    CloseHandle(handleOf(process_));
  }
  running_ = false;
  process_ = -1;
  if (isSet(outputPipe_)) {
    CloseHandle(handleOf(outputPipe_));
    outputPipe_ = -1;
  }
}

}  // namespace corvane::platform
