// Runs the built corvane executable with the command lines it takes and the
// ones it refuses, and with configuration files named by --config.

#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/version.h"
#include "platform/process.h"
#include "tests/support/config_text.h"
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
      {{"--version"}, 0, std::string("corvane ") + corvaneVersion + "\n", ""},
      {{"--colour"}, 2, "", "corvane: unknown option '--colour'\n" + usage},
      {{"corvane.conf"}, 2, "", "corvane: unknown option 'corvane.conf'\n" + usage},
      {{"--help", "--version"}, 2, "", "corvane: unexpected argument '--version'\n" + usage},
      {{"--config", "a.conf", "--config", "b.conf"}, 2, "", "corvane: unexpected argument '--config'\n" + usage},
      {{"--config"}, 2, "", "corvane: --config needs a file name\n" + usage},
  };
  ASSERT_EQ(usage.rfind("Usage: corvane [--config FILE]\n", 0), 0u) << usage;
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

}  // namespace
}  // namespace corvane
