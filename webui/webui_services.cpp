#include "webui/webui_services.h"

#include "app/console.h"

namespace corvane {

StatusOutput consoleStatusOutput() {
  return StatusOutput{setConsoleColour, printText};
}

WebuiServices systemWebuiServices() {
  return WebuiServices{platform::tickCount, consoleStatusOutput()};
}

}  // namespace corvane
