#include "app/command_line.h"

#include <utility>

#include "app/config_file.h"
#include "app/version.h"
#include "platform/stop_signal.h"

namespace corvane {
namespace {

// The licence line of --version; LICENSE holds the whole text.
constexpr const char* copyrightLine =
    "Copyright (c) 2026 the corvane developers; MIT licence, without warranty.";

CommandLine misuse(std::string problem) {
  CommandLine result;
  result.action = CommandAction::Misuse;
  result.problem = std::move(problem);
  return result;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string_view>& arguments) {
  CommandLine result;
  result.configPath = configFileName;
  if (arguments.empty()) return result;
  std::size_t next = 0;
  if (arguments[0] == "--help" || arguments[0] == "--version") {
    result.action = arguments[0] == "--help" ? CommandAction::ShowHelp : CommandAction::ShowVersion;
    next = 1;
  }
  bool logNamed = false;
  while (next < arguments.size() && result.action == CommandAction::Run) {
    const std::string_view option = arguments[next];
    const bool isConfig = option == "--config";
    const bool isLog = option == "--log";
    if (!isConfig && !isLog) {
      if (next == 0) return misuse("unknown option '" + std::string(option) + "'");
      break;
    }
    if ((isConfig && result.configNamed) || (isLog && logNamed)) break;
    if (next + 1 >= arguments.size()) return misuse(std::string(option) + " needs a file name");
    const std::string file(arguments[next + 1]);
    if (isConfig) {
      result.configPath = file;
      result.configNamed = true;
    } else {
      result.logPath = file;
      logNamed = true;
    }
    next += 2;
  }
  if (next < arguments.size()) {
    return misuse("unexpected argument '" + std::string(arguments[next]) + "'");
  }
  return result;
}

std::string usageText() {
  return std::string(
             "Usage: corvane [--config FILE] [--log FILE]\n"
             "       corvane --help | --version\n"
             "\n"
             "Announces the torrents a torrent client's WebUI has finished in a Direct\n"
             "Connect hub's main chat, and adds torrents that hub users send by private\n"
             "message. Runs until it is stopped (") +
         platform::stopRequestNames() +
         ").\n"
         "\n"
         "  --config FILE  read the configuration from FILE instead of corvane.conf\n"
         "                 in the working directory\n"
         "  --log FILE     also append every console line to FILE (created if\n"
         "                 missing), each after its date and time\n"
         "  --help         show this text and exit\n"
         "  --version      show the version and the licence and exit\n";
}

std::string versionText() {
  return std::string("corvane ") + corvaneVersion + "\n" + copyrightLine + "\n";
}

}  // namespace corvane
