#pragma once
// The command line: what the program is asked to do, and the texts it
// answers with when it is not asked to run.

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Exit statuses of the program.
inline constexpr int exitSuccess = 0;         // help or version shown, or stopped on request
inline constexpr int exitUnusableConfig = 1;  // --config or --log named a file it cannot use
inline constexpr int exitMisuse = 2;          // a command line it does not take

enum class CommandAction {
  Run,          // run the bridge with `configPath`
  ShowHelp,     // --help: the usage on standard output
  ShowVersion,  // --version: "corvane <version>" and the licence
  Misuse,       // anything else: the usage on standard error
};

struct CommandLine {
  CommandAction action = CommandAction::Run;
  // For `Run`: the configuration file, corvane.conf in the working directory
  // unless --config names another (relative to the working directory, or
  // absolute).
  std::string configPath;
  // For `Run`: whether --config named the file. A named file that cannot be
  // used stops the program; corvane.conf in the working directory that
  // cannot be used leaves every setting at its default.
  bool configNamed = false;
  // For `Run`: the file --log names, to which every console line is
  // appended; empty without --log.
  std::string logPath;
  // For `Misuse`: what was wrong, as one line for the user (no line end).
  std::string problem;
};

// Reads the arguments after the program name: nothing; --help or --version
// alone; or --config FILE and --log FILE, each at most once, in either
// order. Anything else (an unknown option, a missing file name, an option
// given twice, --help or --version after another, any argument more) is
// `Misuse`.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments);

// The usage text, several lines each ended by a line feed. It names the
// ways to stop the program on this system (`platform::stopRequestNames`).
std::string usageText();

// "corvane <version>", then the copyright and licence, each line ended by a
// line feed.
std::string versionText();

}  // namespace corvane
