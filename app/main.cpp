// corvane: announces finished torrents of a WebUI in a Direct Connect hub's
// main chat, and adds torrents that hub users send by private message.
// Takes no arguments and runs until the process is ended.

#include "app/config_file.h"
#include "app/console.h"
#include "app/main_loop.h"
#include "app/settings.h"

int main() {
  using namespace corvane;
  printText("Starting corvane.\n");
  if (!loadSettings()) printText("* Couldn't load configuration, using defaults.\n");
  printBanner(globalSettings);
  MainLoop loop(globalSettings, systemLoopServices(globalSettings));
  loop.start();
  for (;;) loop.runIteration();
}
