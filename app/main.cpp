// corvane: announces finished torrents of a WebUI in a Direct Connect hub's
// main chat, and adds torrents that hub users send by private message.
// Runs until it is asked to stop (SIGINT, SIGTERM; Ctrl-C, Ctrl-Break or
// closing the console on Windows), then closes the hub connection and ends
// with exit status 0. A configuration file named by --config that cannot be
// used, or a log file named by --log that cannot be opened, ends it at
// start-up with exit status 1.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/config_file.h"
#include "app/main_loop.h"
#include "app/settings.h"
#include "net/wait_set.h"
#include "platform/console.h"
#include "platform/stop_signal.h"
#include "platform/wall_clock.h"
#include "util/console.h"
#include "util/console_log.h"

namespace {

// How long the loop rests after an iteration that failed unexpectedly.
constexpr std::uint32_t unexpectedFailurePauseMs = 1000;

}  // namespace

int main(int argc, char** argv) {
  using namespace corvane;
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const CommandLine commandLine = parseCommandLine(arguments);
  switch (commandLine.action) {
    case CommandAction::ShowHelp:
      printText(usageText());
      return exitSuccess;
    case CommandAction::ShowVersion:
      printText(versionText());
      return exitSuccess;
    case CommandAction::Misuse:
      printErrorText("corvane: " + displayable(commandLine.problem) + "\n" + usageText());
      return exitMisuse;
    case CommandAction::Run:
      break;
  }

  platform::watchStopRequests();
  // Torrent names and hub texts are UTF-8; a Windows console is told so.
  const struct Utf8Console {
    Utf8Console() { platform::showUtf8OnConsole(); }
    ~Utf8Console() { platform::restoreConsoleText(); }
  } utf8Console;
  // The log opens first, so that it holds every line from the first on.
  ConsoleLog log;
  std::string problem;
  if (!commandLine.logPath.empty() &&
      !log.open(commandLine.logPath, platform::wallClockNow, problem)) {
    printText("Starting corvane.\n* Couldn't open the log file.\n");
    printText("* " + displayable(commandLine.logPath) + ": " + problem + "\n");
    flushConsole();
    return exitUnusableConfig;
  }
  copyConsoleTo(&log);
  printText("Starting corvane.\n");
  if (!loadSettings(commandLine.configPath, problem)) {
    // Colours are still off: these lines print like every line before the
    // settings are read. A file named on the command line is one the user
    // (or a service manager) means to run with, so it failing is an error.
    printText(commandLine.configNamed ? "* Couldn't load configuration.\n"
                                      : "* Couldn't load configuration, using defaults.\n");
    printText("* " + displayable(commandLine.configPath) + ": " + problem + "\n");
    if (commandLine.configNamed) {
      flushConsole();
      copyConsoleTo(nullptr);
      return exitUnusableConfig;
    }
  }
  enableConsoleColour(globalSettings.useColour);
  printBanner(globalSettings);
  {
    // A stop request ends the loop's wait in progress at once, and one that
    // comes while the loop works ends its next wait at once (see
    // stop_signal.h), so a request is seen as soon as it comes.
    MainLoop loop(globalSettings, systemLoopServices(globalSettings));
    loop.start();
    while (!platform::stopRequested()) {
      try {
        loop.runIteration();
      } catch (const std::exception& failure) {
        // Memory ran out somewhere the loop does not expect it: the run
        // goes on, a second later, so that a failure that repeats neither
        // ends the bot nor spins.
        setRed();
        printText(std::string("* Unexpected failure (") + failure.what() + "); going on.\n");
        flushConsole();
        WaitSet pause(unexpectedFailurePauseMs);
        pause.wait();
      }
    }
  }  // the loop and its hub connection close here
  setRed();
  printText("* Stopped.\n");
  resetConsoleColour();
  flushConsole();
  copyConsoleTo(nullptr);
  return exitSuccess;
}
