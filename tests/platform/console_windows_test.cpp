// The Windows console told to show UTF-8, and only a console. The test
// gives itself a console of its own and points standard output at it, as a
// program started from a command prompt has it.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/console.h"

namespace corvane::platform {
namespace {

// Standard output pointed at `handle` for the life of the object.
class StandardOutput {
 public:
  explicit StandardOutput(HANDLE handle) : before_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    SetStdHandle(STD_OUTPUT_HANDLE, handle);
  }
  ~StandardOutput() { SetStdHandle(STD_OUTPUT_HANDLE, before_); }
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

 private:
  HANDLE before_;
};

TEST(Utf8Console, AConsoleShowsUtf8UntilTheEndAndGetsItsCodePageBack) {
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  const HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE);
  {
    const StandardOutput output(console);
    // The console starts in the system's OEM code page, as a new one does.
    const UINT before = GetConsoleOutputCP();
    if (before == 0) {
      // Wine without a display gives a console that keeps no code page.
      CloseHandle(console);
      FreeConsole();
      GTEST_SKIP() << "this console has no output code page to set";
    }
    ASSERT_NE(before, static_cast<UINT>(CP_UTF8));
    EXPECT_TRUE(showUtf8OnConsole());
    EXPECT_EQ(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
    restoreConsoleText();
    EXPECT_EQ(GetConsoleOutputCP(), before);
    restoreConsoleText();  // a second time changes nothing
    EXPECT_EQ(GetConsoleOutputCP(), before);
  }
  CloseHandle(console);
  FreeConsole();
}

TEST(Utf8Console, ARedirectedOutputIsLeftAlone) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  {
    const StandardOutput output(writeEnd);
    EXPECT_FALSE(showUtf8OnConsole());
    restoreConsoleText();
  }
  CloseHandle(readEnd);
  CloseHandle(writeEnd);
}

}  // namespace
}  // namespace corvane::platform
