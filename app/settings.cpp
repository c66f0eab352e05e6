#include "app/settings.h"

namespace corvane {

Settings globalSettings;

Settings defaultSettings() {
  Settings s;
  s.webuiAddress = "127.0.0.1";
  s.webuiPort = 80;
  s.webuiUser = "Guest";
  s.hubAddress = "127.0.0.1";
  s.hubPort = 411;
  s.hubNick = "_Corvane";
  s.refreshMinutes = 5;
  return s;
}

WebuiEndpoint webuiEndpoint(const Settings& settings) {
  return WebuiEndpoint{settings.webuiAddress, settings.webuiPort, settings.webuiUser,
                       settings.webuiPassword};
}

}  // namespace corvane
