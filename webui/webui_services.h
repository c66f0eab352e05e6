#pragma once
// What the WebUI client uses of the world outside its sockets: the tick that
// bounds its waits, and where its status lines go. The program uses the
// system tick and the console; tests drive time and record the lines.

#include <functional>
#include <string_view>

#include "platform/tick.h"

namespace corvane {

// A status line's way to the console: a colour switch (the flags of
// `setConsoleColour`) and the text itself, written as it stands.
struct StatusOutput {
  std::function<void(bool red, bool green, bool blue, bool intensity)> setColour;
  std::function<void(std::string_view text)> print;
};

// Every member must be set.
struct WebuiServices {
  Clock clock;
  StatusOutput output;
};

// `setConsoleColour` and `printText`.
StatusOutput consoleStatusOutput();

// `platform::tickCount` and the console.
WebuiServices systemWebuiServices();

}  // namespace corvane
