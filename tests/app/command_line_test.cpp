// Runs the built corvane executable with the command lines it takes and the
// ones it refuses, and with configuration files named by --config.

#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/version.h"
#include "platform/process.h"
#include "platform/stop_signal.h"
#include "tests/support/config_text.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/scratch_folder.h"

namespace corvane {
namespace {

constexpr std::uint32_t boundMs = 20000;

std::string contentsOf(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(CommandLine, AnswersHelpAndVersionAndRefusesEverythingElse) {
  struct Row {
    std::vector<std::string> arguments;
    int exitCode;
    std::string output;  // standard output
    std::string errors;  // standard error
  };
  const std::string usage = usageText();
  const Row rows[] = {
      {{"--help"}, 0, usage, ""},
      {{"--version"},
       0,
       std::string("corvane ") + corvaneVersion +
           "\nCopyright (c) 2026 the corvane developers; MIT licence, without warranty.\n",
       ""},
      {{"--colour"}, 2, "", "corvane: unknown option '--colour'\n" + usage},
      {{"corvane.conf"}, 2, "", "corvane: unknown option 'corvane.conf'\n" + usage},
      {{"--help", "--version"}, 2, "", "corvane: unexpected argument '--version'\n" + usage},
      {{"--config", "a.conf", "--config", "b.conf"}, 2, "", "corvane: unexpected argument '--config'\n" + usage},
      {{"--config"}, 2, "", "corvane: --config needs a file name\n" + usage},
      {{"--config", "a.conf", "--log"}, 2, "", "corvane: --log needs a file name\n" + usage},
      {{"--log", "a.log", "--log", "b.log"}, 2, "", "corvane: unexpected argument '--log'\n" + usage},
      {{"--log", "a.log", "--help"}, 2, "", "corvane: unexpected argument '--help'\n" + usage},
      {{"--version", "--log", "a.log"}, 2, "", "corvane: unexpected argument '--log'\n" + usage},
  };
  ASSERT_EQ(usage.rfind("Usage: corvane [--config FILE] [--log FILE]\n", 0), 0u) << usage;
  EXPECT_NE(usage.find(std::string("Runs until it is stopped (") + platform::stopRequestNames() + ")."),
            std::string::npos)
      << usage;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments.front() + (row.arguments.size() > 1 ? " " + row.arguments[1] : ""));
    test::ScratchFolder folder;
    const std::filesystem::path errorFile = folder.path() / "errors.txt";
    platform::ChildOptions options;
    options.arguments = row.arguments;
    options.errorFile = errorFile.string();
    platform::ChildProcess corvane =
        platform::ChildProcess::start(CORVANE_BINARY, folder.path().string(), options);
    ASSERT_TRUE(corvane.waitForExit(boundMs)) << corvane.output();
    EXPECT_EQ(corvane.exitCode(), row.exitCode);
    EXPECT_EQ(test::withoutCarriageReturns(corvane.output()), row.output);
    EXPECT_EQ(test::withoutCarriageReturns(contentsOf(errorFile)), row.errors);
  }
}

TEST(CommandLine, ConfigReadsTheNamedFileInsteadOfTheOneInTheWorkingDirectory) {
  // corvane runs in `work`, whose own corvane.conf must not be read when
  // --config names a file.
  test::ScratchFolder work;
  test::ScratchFolder elsewhere;
  work.write("corvane.conf", test::configText("FromWorkingDirectory", 4111, false));
  std::filesystem::create_directories(work.path() / "sub");
  work.write("sub/named.conf", test::configText("FromOption", 4112, false));
  elsewhere.write("named.conf", test::configText("FromOption", 4112, false));
  const std::string fromOption = "uTorrent: admin@127.0.0.1:9. -- Hub: FromOption@127.0.0.1:4112.\n";
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    std::string banner;  // the banner's first line
  };
  const Row rows[] = {
      {"no option", {}, "uTorrent: admin@127.0.0.1:9. -- Hub: FromWorkingDirectory@127.0.0.1:4111.\n"},
      {"absolute path", {"--config", (elsewhere.path() / "named.conf").string()}, fromOption},
      {"relative path", {"--config", "sub/named.conf"}, fromOption},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform::ChildOptions options;
    options.arguments = row.arguments;
    platform::ChildProcess corvane =
        platform::ChildProcess::start(CORVANE_BINARY, work.path().string(), options);
    const bool bannerShown = corvane.readUntil("* You may minimise this window.", boundMs);
    corvane.terminate();
    ASSERT_TRUE(bannerShown) << corvane.output();
    const std::string head = "Starting corvane.\n\n" + row.banner;
    const std::string output = test::withoutCarriageReturns(corvane.output());
    EXPECT_EQ(output.substr(0, head.size()), head);
  }
}

// A file named on the command line is the one the user means to run with:
// when it cannot be used, corvane says why and ends with status 1 rather
// than run on defaults, whatever the working directory holds.
TEST(CommandLine, ConfigThatCannotBeUsedEndsWithStatusOneAndSaysWhy) {
  test::ScratchFolder work;
  test::ScratchFolder elsewhere;
  work.write("corvane.conf", test::configText("FromWorkingDirectory", 4111, false));
  std::filesystem::create_directories(work.path() / "sub");
  const std::string truncated = R"({"uTorrent": {"Address": "127.0.0.1", "Port": )";
  elsewhere.write("broken.conf", truncated);
  std::string farPort = test::configText("Bot", 4111, false);
  farPort.replace(farPort.find("4111"), 4, "70000");
  work.write("far-port.conf", farPort);
  const std::string broken = (elsewhere.path() / "broken.conf").string();
  struct Row {
    std::string file;    // as given after --config
    std::string reason;  // the line after "* Couldn't load configuration."
  };
  const Row rows[] = {
      {"missing.conf", "* missing.conf: no such file.\n"},
      {broken, "* " + broken + ": not JSON (at byte " + std::to_string(truncated.size()) + ").\n"},
      {"far-port.conf", "* far-port.conf: \"DC\" / \"Port\" must be a number from 1 to 65535.\n"},
      {"sub", "* sub: a folder, not a file.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    platform::ChildOptions options;
    options.arguments = {"--config", row.file};
    platform::ChildProcess corvane =
        platform::ChildProcess::start(CORVANE_BINARY, work.path().string(), options);
    ASSERT_TRUE(corvane.waitForExit(boundMs)) << corvane.output();
    EXPECT_EQ(corvane.exitCode(), exitUnusableConfig);
    EXPECT_EQ(test::withoutCarriageReturns(corvane.output()),
              "Starting corvane.\n* Couldn't load configuration.\n" + row.reason);
  }
}

// The log holds every console line, each after a timestamp, appended to
// what the file held; the console keeps its lines as they were. A log file
// that cannot be opened ends corvane before it starts, with status 1.
TEST(CommandLine, LogAppendsEveryConsoleLineAfterItsTimeOrEndsWithStatusOne) {
  test::ScratchFolder work;
  std::filesystem::create_directories(work.path() / "logs");
  const std::string earlier = "2026-12-24T09:00:00+01:00 * Stopped.\n";
  work.write("logs/old.log", earlier);
  struct Row {
    const char* what;
    std::string log;       // as given after --log, relative to `work`
    bool onColourTerminal;  // the console a terminal that shows colours
    int exitCode;
    std::string before;  // what the log held before
    std::string console;  // for a log that cannot be opened: the whole output
  };
  const Row rows[] = {
      {"a new file", "logs/new.log", false, 0, "", ""},
      {"an existing file", "logs/old.log", false, 0, earlier, ""},
      {"on a colour terminal, without colour", "logs/colour.log", true, 0, "", ""},
      {"a missing folder", "missing/corvane.log", false, exitUnusableConfig, "",
       "Starting corvane.\n* Couldn't open the log file.\n* missing/corvane.log: no such folder.\n"},
      {"a folder", "logs", false, exitUnusableConfig, "",
       "Starting corvane.\n* Couldn't open the log file.\n* logs: a folder, not a file.\n"},
  };
  const std::regex stamped(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d( .*)?)");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.onColourTerminal && !platform::ChildProcess::terminalsSupported()) continue;
    test::LoopbackPeer hub;
    work.write("corvane.conf", test::configText("Bot", hub.port(), true));
    platform::ChildOptions options;
    options.arguments = {"--log", row.log};
    options.onTerminal = row.onColourTerminal;
    platform::ChildProcess corvane =
        platform::ChildProcess::start(CORVANE_BINARY, work.path().string(), options);
    if (row.exitCode != 0) {
      ASSERT_TRUE(corvane.waitForExit(boundMs)) << corvane.output();
      EXPECT_EQ(corvane.exitCode(), row.exitCode);
      EXPECT_EQ(test::withoutCarriageReturns(corvane.output()), row.console);
      EXPECT_FALSE(std::filesystem::exists(work.path() / "missing"));
      continue;
    }
    const bool connected = hub.accept() && corvane.readUntil("done.", boundMs);
    if (connected) corvane.requestStop(platform::StopKind::Terminate);
    ASSERT_TRUE(connected && corvane.waitForExit(boundMs)) << corvane.output();
    hub.waitForClose();
    EXPECT_EQ(corvane.exitCode(), 0);
    const std::string console = test::withoutCarriageReturns(corvane.output());
    const std::string log = test::withoutCarriageReturns(contentsOf(work.path() / row.log));
    ASSERT_EQ(log.substr(0, row.before.size()), row.before);
    // Each line of the log is a timestamp, then a blank and the console's
    // line without its colour codes (an empty line: the timestamp alone).
    std::string plainConsole = std::regex_replace(console, std::regex("\x1b\\[[0-9;]*m"), "");
    std::string unstamped;
    std::istringstream lines(log.substr(row.before.size()));
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(std::regex_match(line, stamped)) << line;
      unstamped += (line.size() > 25 ? line.substr(26) : "") + "\n";
    }
    EXPECT_EQ(unstamped, plainConsole);
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_NE(console.find("Starting corvane.\n"), std::string::npos);
    if (row.onColourTerminal) {
      EXPECT_NE(console.find('\x1b'), std::string::npos) << console;
    }
  }
}

}  // namespace
}  // namespace corvane
