#include "util/console.h"

#include <cstdio>

#include "platform/console.h"
#include "util/console_log.h"
#include "util/format.h"
#include "util/text_encoding.h"

namespace corvane {
namespace {

// The console's colour state: whether colours were asked for, whether the
// console has been looked for, and whether it turned out to be unusable.
bool colourWanted = false;
bool consoleLookedFor = false;
bool consoleUnusable = false;

// Where the console's lines are copied to, if anywhere (--log); owned by
// the program's entry point.
ConsoleLog* consoleCopy = nullptr;

// U+FFFD in UTF-8.
constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// True for the second to fourth byte of a UTF-8 sequence.
bool isUtf8Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

unsigned colourAttribute(bool red, bool green, bool blue, bool intensity) {
  if (red) return 4;
  if (green) return 2;
  if (blue) return 1;
  if (intensity) return 8;
  return 0;
}

void enableConsoleColour(bool enabled) { colourWanted = enabled; }

void setConsoleColour(bool red, bool green, bool blue, bool intensity) {
  if (!colourWanted || consoleUnusable) return;
  if (!consoleLookedFor) {
    consoleLookedFor = true;
    if (!platform::openColourConsole()) {
      consoleUnusable = true;
      return;
    }
  }
  platform::setConsoleAttribute(colourAttribute(red, green, blue, intensity));
}

void setRed() { setConsoleColour(true, false, false, false); }

void setBlue() { setConsoleColour(false, false, true, false); }

void resetConsoleColour() {
  if (colourWanted && consoleLookedFor && !consoleUnusable) platform::restoreConsoleAttribute();
}

void copyConsoleTo(ConsoleLog* log) { consoleCopy = log; }

void printText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (consoleCopy != nullptr) consoleCopy->write(text);
}

void flushConsole() {
  std::fflush(stdout);
  if (consoleCopy != nullptr) consoleCopy->flush();
}

void printErrorText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  if (consoleCopy != nullptr) {
    consoleCopy->write(text);
    consoleCopy->flush();
  }
}

std::string displayable(std::string_view remote) {
  std::string shown;
  appendDisplayable(shown, remote);
  return shown;
}

void appendDisplayable(std::string& out, std::string_view remote) {
  out.reserve(out.size() + remote.size());
  for (std::size_t i = 0; i < remote.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(remote[i]);
    if (c == '\r' && i + 1 < remote.size() && remote[i + 1] == '\n') continue;
    if (c >= 0x80) {
      // A byte that is not part of valid UTF-8 would print as whatever the
      // console makes of it: it shows as U+FFFD, one for each broken part.
      std::size_t invalid = 0;
      const std::size_t length = utf8SequenceLength(remote.substr(i), invalid);
      if (length == 0) {
        out.append(replacementCharacter);
        i += invalid - 1;
      } else {
        out.append(remote.substr(i, length));
        i += length - 1;
      }
    } else if (c == '\t' || c == '\n' || (c >= 0x20 && c != 0x7F)) {
      out.push_back(static_cast<char>(c));
    } else if (c == 0) {
      // A name holding a zero (an escaped one in the WebUI's JSON) shows as
      // the hub layer shows it, not as a control character.
      out.append(replacementCharacter);
    } else {
      out.push_back('^');
      out.push_back(static_cast<char>(c ^ 0x40));  // 0x1B -> '[', 0x7F -> '?'
    }
  }
}

std::string displayableSample(std::string_view remote, std::size_t maxBytes) {
  return displayableSample(remote, remote.size(), maxBytes);
}

std::string displayableSample(std::string_view remote, std::size_t totalBytes, std::size_t maxBytes) {
  if (totalBytes <= maxBytes) return displayable(remote.substr(0, totalBytes));
  // Back to the lead byte of a sequence the cut would split; a run of more
  // continuation bytes than UTF-8 allows is no character to keep whole.
  std::size_t cut = maxBytes;
  for (int step = 0; step < 3 && cut > 0 && isUtf8Continuation(remote[cut]); ++step) --cut;
  if (isUtf8Continuation(remote[cut])) cut = maxBytes;
  std::string shown = displayable(remote.substr(0, cut));
  shown += formatString(" ... (%zu bytes in all)", totalBytes);
  return shown;
}

}  // namespace corvane
