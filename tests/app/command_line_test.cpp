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
  // --config names a file, whether or not that file is usable.
  test::ScratchFolder work;
  test::ScratchFolder elsewhere;
  work.write("corvane.conf", test::configText("FromWorkingDirectory", 4111, false));
  std::filesystem::create_directories(work.path() / "sub");
  work.write("sub/named.conf", test::configText("FromOption", 4112, false));
  elsewhere.write("named.conf", test::configText("FromOption", 4112, false));
  elsewhere.write("broken.conf", R"({"uTorrent": {"Address": "127.0.0.1", "Port": )");
  const std::string fromOption = "uTorrent: admin@127.0.0.1:9. -- Hub: FromOption@127.0.0.1:4112.\n";
  const std::string defaults = "uTorrent: Guest@127.0.0.1:80. -- Hub: _Corvane@127.0.0.1:411.\n";
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    bool loaded;
    std::string banner;  // the banner's first line
  };
  const Row rows[] = {
      {"no option", {}, true,
       "uTorrent: admin@127.0.0.1:9. -- Hub: FromWorkingDirectory@127.0.0.1:4111.\n"},
      {"absolute path", {"--config", (elsewhere.path() / "named.conf").string()}, true, fromOption},
      {"relative path", {"--config", "sub/named.conf"}, true, fromOption},
      {"missing file", {"--config", "missing.conf"}, false, defaults},
      {"broken file", {"--config", (elsewhere.path() / "broken.conf").string()}, false, defaults},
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
    const std::string head = std::string("Starting corvane.\n") +
                             (row.loaded ? "" : "* Couldn't load configuration, using defaults.\n") +
                             "\n" + row.banner;
    const std::string output = test::withoutCarriageReturns(corvane.output());
    EXPECT_EQ(output.substr(0, head.size()), head);
  }
}

}  // namespace
}  // namespace corvane
