#include "app/console.h"

#include <cstdio>

#include "app/settings.h"
#include "platform/console.h"

namespace corvane {
namespace {

// The console's colour state: whether it has been looked for, and whether it
// turned out to be unusable.
bool consoleLookedFor = false;
bool consoleUnusable = false;

}  // namespace

unsigned colourAttribute(bool red, bool green, bool blue, bool intensity) {
  if (red) return 4;
  if (green) return 2;
  if (blue) return 1;
  if (intensity) return 8;
  return 0;
}

void setConsoleColour(bool red, bool green, bool blue, bool intensity) {
  if (!globalSettings.useColour || consoleUnusable) return;
  if (!consoleLookedFor) {
    consoleLookedFor = true;
    if (!platform::openColourConsole()) {
      consoleUnusable = true;
      return;
    }
  }
  platform::setConsoleAttribute(colourAttribute(red, green, blue, intensity));
}

void printText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string displayable(std::string_view remote) {
  std::string shown;
  shown.reserve(remote.size());
  for (std::size_t i = 0; i < remote.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(remote[i]);
    if (c == '\r' && i + 1 < remote.size() && remote[i + 1] == '\n') continue;
    if (c == '\t' || c == '\n' || (c >= 0x20 && c != 0x7F)) {
      shown.push_back(static_cast<char>(c));
    } else {
      shown.push_back('^');
      shown.push_back(static_cast<char>(c ^ 0x40));  // 0x1B -> '[', 0x7F -> '?'
    }
  }
  return shown;
}

}  // namespace corvane
