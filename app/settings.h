#pragma once
// The program-wide configuration: where the WebUI and the hub are, how to
// log into each, how often to refresh and two switches.

#include <cstdint>
#include <string>

namespace corvane {

struct Settings {
  std::string webuiAddress;
  std::int32_t webuiPort = 0;
  std::string webuiUser;
  std::string webuiPassword;
  std::string hubAddress;
  std::int32_t hubPort = 0;
  std::string hubNick;
  std::string hubPassword;
  std::int32_t refreshMinutes = 0;
  bool useColour = false;
  bool allowAddTorrentByPm = false;
};

// The built-in values used when the configuration file cannot be used.
Settings defaultSettings();

// The one instance: filled by `loadSettings` at start-up, read-only afterwards.
extern Settings globalSettings;

}  // namespace corvane
