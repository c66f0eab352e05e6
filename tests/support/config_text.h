#pragma once
// A complete corvane.conf for the end-to-end tests: the WebUI on an unused
// loopback port, the hub where the test says, every other key set.

#include <cstdint>
#include <string>

namespace corvane::test {

inline std::string configText(const std::string& hubNick, std::uint16_t hubPort, bool useColour) {
  return R"({"uTorrent": {"Address": "127.0.0.1", "Port": 9, "User": "admin", "Pass": "pw"},
"DC": {"Address": "127.0.0.1", "Port": )" +
         std::to_string(hubPort) + R"(, "User": ")" + hubNick + R"(", "Pass": ""},
"RefreshTimeMinutes": 60, "UseColour": )" +
         (useColour ? "true" : "false") + R"(, "AllowAddTorrentByPM": false})";
}

}  // namespace corvane::test
