#include "platform/console.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>

namespace corvane::platform {
namespace {

// The console screen buffer, once obtained, and its attribute from before
// the program's first colour (white on black, the console's default, when
// the console does not tell).
HANDLE consoleOutput = INVALID_HANDLE_VALUE;
WORD originalAttribute = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
// The console's output code page before the program set UTF-8; 0 while it
// is unchanged.
UINT originalCodePage = 0;

}  // namespace

// The console itself, not standard output: colours work whether or not the
// output is redirected, as long as the process has a console at all.
// Read access too, so that the colour in force can be kept for the end.
bool openColourConsole() {
  consoleOutput = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (consoleOutput == INVALID_HANDLE_VALUE) return false;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(consoleOutput, &info)) originalAttribute = info.wAttributes;
  return true;
}

void setConsoleAttribute(unsigned attribute) {
  if (consoleOutput == INVALID_HANDLE_VALUE) return;
  // Text written so far keeps the colour it was written in.
  std::fflush(stdout);
  SetConsoleTextAttribute(consoleOutput, static_cast<WORD>(attribute));
}

void restoreConsoleAttribute() {
  if (consoleOutput == INVALID_HANDLE_VALUE) return;
  std::fflush(stdout);
  SetConsoleTextAttribute(consoleOutput, originalAttribute);
}

// Only a console reinterprets bytes by its code page; a redirected output is
// left alone, and keeps the UTF-8 bytes as they are written.
bool showUtf8OnConsole() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (output == INVALID_HANDLE_VALUE || output == nullptr || !GetConsoleMode(output, &mode)) return false;
  const UINT before = GetConsoleOutputCP();
  if (before == CP_UTF8) return true;
  if (!SetConsoleOutputCP(CP_UTF8)) return false;
  originalCodePage = before;
  return true;
}

// The console outlives the program when it was started from a command
// prompt, which then shows its own text in its own code page again.
void restoreConsoleText() {
  if (originalCodePage == 0) return;
  std::fflush(stdout);
  SetConsoleOutputCP(originalCodePage);
  originalCodePage = 0;
}

}  // namespace corvane::platform
