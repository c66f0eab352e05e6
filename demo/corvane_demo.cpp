// A self-contained demonstration on this machine: a stand-in hub and a
// stand-in WebUI on 127.0.0.1, corvane started beside them with a
// configuration that points at them. A torrent finishes and is announced in
// the hub's main chat; a hub user sends corvane a torrent link by private
// message and the add request reaches the WebUI. Everything corvane prints,
// the hub sees and the WebUI is asked is shown as it happens; the demo ends
// by itself within about two minutes and says what happened.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "demo/demo_webui.h"
#include "platform/process.h"
#include "platform/tick.h"
#include "tests/support/test_hub.h"

namespace {

using namespace corvane;
namespace fs = std::filesystem;

constexpr std::uint32_t demoLimitMs = 110000;
constexpr const char* link = "please add http://torrents.example/debian-12.8.0-amd64-DVD-1.iso.torrent";

void show(const char* source, const std::string& line) {
  std::printf("%-9s| %s\n", source, line.c_str());
  std::fflush(stdout);
}

// Shows each complete line of `text` after `shown` bytes, advancing `shown`.
void showNewLines(const char* source, const std::string& text, std::size_t& shown) {
  for (std::size_t end; (end = text.find('\n', shown)) != std::string::npos; shown = end + 1) {
    std::string line = text.substr(shown, end - shown);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    show(source, line);
  }
}

std::string configFor(std::uint16_t webuiPort, std::uint16_t hubPort) {
  return "{\n"
         "  \"uTorrent\": {\"Address\": \"127.0.0.1\", \"Port\": " + std::to_string(webuiPort) +
         ", \"User\": \"admin\", \"Pass\": \"demo-secret\"},\n"
         "  \"DC\": {\"Address\": \"127.0.0.1\", \"Port\": " + std::to_string(hubPort) +
         ", \"User\": \"CorvaneBot\", \"Pass\": \"\"},\n"
         "  \"RefreshTimeMinutes\": 1,\n"
         "  \"UseColour\": false,\n"
         "  \"AllowAddTorrentByPM\": true\n"
         "}\n";
}

}  // namespace

int main() {
  test::TestHub hub;
  hub.hubName = "Demo Hub";
  demo::DemoWebui webui;
  const fs::path folder = fs::temp_directory_path() / ("corvane-demo-" + std::to_string(hub.port()));
  fs::create_directories(folder);
  std::ofstream(folder / "corvane.conf") << configFor(webui.port(), hub.port());

  std::printf("corvane demo: hub stand-in on 127.0.0.1:%u, WebUI stand-in on 127.0.0.1:%u,\n"
              "corvane running in %s (refresh every minute).\n"
              "The first refresh records the list; the torrent finishes before the second,\n"
              "about a minute later, which announces it. Please wait.\n\n",
              hub.port(), webui.port(), folder.string().c_str());
  platform::ChildProcess corvane = platform::ChildProcess::start(CORVANE_BINARY, folder.string());
  if (!corvane.isRunning()) {
    std::printf("could not start %s\n", CORVANE_BINARY);
    return 1;
  }

  bool lockSent = false, pmSent = false, announced = false;
  std::size_t corvaneShown = 0, hubChatShown = 0, hubPmShown = 0;
  const std::uint32_t start = platform::tickCount();
  std::uint32_t loggedInAt = 0;
  while (elapsedMs(start, platform::tickCount()) < demoLimitMs && !(announced && webui.addRequested())) {
    if (!lockSent && hub.accept(100)) {
      lockSent = hub.sendLock();
      show("hub", "corvane connected; the hub sends its lock");
    }
    if (lockSent) hub.step(100);
    corvane.readUntil("\x01never\x01", 50);
    showNewLines("corvane", corvane.output(), corvaneShown);
    for (const std::string& line : webui.takeRequestLines()) show("webui", "request " + line);
    for (; hubChatShown < hub.mainChat().size(); ++hubChatShown) {
      const std::string& text = hub.mainChat()[hubChatShown];
      show("hub", "main chat from corvane: " + text);
      announced = announced || text.find("has finished downloading.") != std::string::npos;
    }
    for (; hubPmShown < hub.privateMessages().size(); ++hubPmShown) {
      show("hub", "private message from corvane to " + hub.privateMessages()[hubPmShown].recipient +
                      ": " + hub.privateMessages()[hubPmShown].text);
    }
    if (hub.loggedIn() && loggedInAt == 0) {
      loggedInAt = platform::tickCount() | 1;
      show("hub", "corvane logged in as " + hub.clientNick());
    }
    if (loggedInAt != 0 && !pmSent && elapsedMs(loggedInAt, platform::tickCount()) > 3000) {
      pmSent = hub.sendPrivateFrom("alice", link);
      show("hub", std::string("alice sends corvane a private message: ") + link);
    }
  }
  corvane.terminate();
  showNewLines("corvane", corvane.output(), corvaneShown);
  std::error_code ignored;
  fs::remove_all(folder, ignored);

  std::printf("\nWhat happened:\n");
  std::printf("  logged into the hub:                      %s\n", hub.loggedIn() ? "yes" : "NO");
  std::printf("  finished torrent announced in main chat:  %s\n", announced ? "yes" : "NO");
  std::printf("  answer to the private message:            %s\n",
              hub.privateMessages().empty() ? "NO" : "yes");
  std::printf("  add request reached the WebUI:            %s\n", webui.addRequested() ? "yes" : "NO");
  const bool ok = hub.loggedIn() && announced && webui.addRequested() && !hub.privateMessages().empty();
  std::printf("%s\n", ok ? "The demo worked." : "The demo did not complete.");
  return ok ? 0 : 1;
}
