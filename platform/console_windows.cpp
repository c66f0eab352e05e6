#include "platform/console.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>

namespace corvane::platform {
namespace {

// The console screen buffer, once obtained.
HANDLE consoleOutput = INVALID_HANDLE_VALUE;

}  // namespace

// The console itself, not standard output: colours work whether or not the
// output is redirected, as long as the process has a console at all.
bool openColourConsole() {
  consoleOutput = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
  return consoleOutput != INVALID_HANDLE_VALUE;
}

void setConsoleAttribute(unsigned attribute) {
  if (consoleOutput == INVALID_HANDLE_VALUE) return;
  // Text written so far keeps the colour it was written in.
  std::fflush(stdout);
  SetConsoleTextAttribute(consoleOutput, static_cast<WORD>(attribute));
}

}  // namespace corvane::platform
