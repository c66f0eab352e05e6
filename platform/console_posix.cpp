#include "platform/console.h"

#include <unistd.h>

#include <cstdio>

namespace corvane::platform {

// Escape codes only go to a terminal, so redirected output stays plain text.
bool openColourConsole() { return isatty(STDOUT_FILENO) == 1; }

void setConsoleAttribute(unsigned attribute) {
  const char* code = "\x1b[30m";
  switch (attribute) {
    case 4: code = "\x1b[31m"; break;
    case 2: code = "\x1b[32m"; break;
    case 1: code = "\x1b[34m"; break;
    case 8: code = "\x1b[90m"; break;
    default: break;
  }
  // The code goes in the same stream as the text, so it stays in order.
  std::fputs(code, stdout);
}

// The terminal's default rendition: its own colours, whatever they are.
void restoreConsoleAttribute() {
  std::fputs("\x1b[0m", stdout);
  std::fflush(stdout);
}

// The locale of a Linux terminal is the user's affair; UTF-8 goes out as
// it is.
bool showUtf8OnConsole() { return false; }

void restoreConsoleText() {}

}  // namespace corvane::platform
