#include "app/command_line.h"

#include <utility>

#include "app/config_file.h"
#include "app/version.h"

namespace corvane {
namespace {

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
  const std::string_view option = arguments[0];
  std::size_t used = 1;
  if (option == "--help") {
    result.action = CommandAction::ShowHelp;
  } else if (option == "--version") {
    result.action = CommandAction::ShowVersion;
  } else if (option == "--config" && arguments.size() > 1) {
    result.configPath = std::string(arguments[1]);
    result.configNamed = true;
    used = 2;
  } else if (option == "--config") {
    return misuse("--config needs a file name");
  } else {
    return misuse("unknown option '" + std::string(option) + "'");
  }
  if (arguments.size() > used) {
    return misuse("unexpected argument '" + std::string(arguments[used]) + "'");
  }
  return result;
}

std::string usageText() {
  return "Usage: corvane [--config FILE]\n"
         "       corvane --help | --version\n"
         "\n"
         "Announces the torrents a torrent client's WebUI has finished in a Direct\n"
         "Connect hub's main chat, and adds torrents that hub users send by private\n"
         "message. Runs until it is stopped (Ctrl-C, SIGINT or SIGTERM).\n"
         "\n"
         "  --config FILE  read the configuration from FILE instead of corvane.conf\n"
         "                 in the working directory\n"
         "  --help         show this text and exit\n"
         "  --version      show the version and exit\n";
}

std::string versionText() { return std::string("corvane ") + corvaneVersion + "\n"; }

}  // namespace corvane
