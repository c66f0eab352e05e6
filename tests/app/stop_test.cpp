// Runs the built corvane executable logged into a loopback hub and asks it
// to stop, as a user at a terminal or a service manager does.

#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"
#include "tests/support/config_text.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/scratch_folder.h"

namespace corvane {
namespace {

constexpr std::uint32_t boundMs = 20000;

// corvane in a scratch folder, connected to `hub` (which sends nothing, so
// the loop sits in its wait for hub traffic), then asked to stop.
struct StoppedRun {
  bool stopped = false;  // it ended within the bound after the request
  int exitCode = -1;
  bool hubClosed = false;  // the hub saw its connection closed
  std::string output;
};

StoppedRun runAndStop(platform::StopKind kind, bool useColour, bool onTerminal) {
  StoppedRun run;
  test::LoopbackPeer hub;
  test::ScratchFolder folder;
  folder.write("corvane.conf", test::configText("Bot", hub.port(), useColour));
  platform::ChildOptions options;
  options.onTerminal = onTerminal;
  platform::ChildProcess corvane =
      platform::ChildProcess::start(CORVANE_BINARY, folder.path().string(), options);
  const bool connected = hub.accept() && corvane.readUntil("done.", boundMs);
  if (connected && corvane.requestStop(kind)) run.stopped = corvane.waitForExit(boundMs);
  run.exitCode = corvane.exitCode();
  run.hubClosed = hub.waitForClose();
  run.output = test::withoutCarriageReturns(corvane.output());
  return run;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(Stopping, InterruptAndTerminateCloseTheHubAndEndWithStatusZero) {
  for (platform::StopKind kind : {platform::StopKind::Interrupt, platform::StopKind::Terminate}) {
    SCOPED_TRACE(kind == platform::StopKind::Interrupt ? "interrupt" : "terminate");
    const StoppedRun run = runAndStop(kind, false, false);
    ASSERT_TRUE(run.stopped) << run.output;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.hubClosed);
    // The WebUI is not there, so the first refresh's failure may come
    // before the stop; the stop's line is the last either way.
    EXPECT_TRUE(endsWith(run.output, "\n* Stopped.\n")) << run.output;
  }
}

TEST(Stopping, OnAColourTerminalRestoresTheColourAfterTheLastLine) {
  if (!platform::ChildProcess::terminalsSupported()) GTEST_SKIP() << "no pseudo-terminals here";
  const StoppedRun run = runAndStop(platform::StopKind::Interrupt, true, true);
  ASSERT_TRUE(run.stopped) << run.output;
  EXPECT_EQ(run.exitCode, 0);
  // Red for the last status line, then the terminal's own colours (ANSI
  // SGR 0) for whatever the shell prints next.
  EXPECT_TRUE(endsWith(run.output, "\n\x1b[31m* Stopped.\n\x1b[0m")) << run.output;
}

}  // namespace
}  // namespace corvane
