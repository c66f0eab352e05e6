#include "app/private_messages.h"

#include "app/format.h"
#include "app/settings.h"
#include "webui/webui_client.h"

namespace corvane {
namespace {

// Upper case as the C locale has it: only a to z change.
std::string asciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

std::string answerTorrentRequest(const std::string& text, bool allowAdding, const AddTorrent& addTorrent) {
  if (asciiUpper(text).find(".TORRENT") == std::string::npos) return "Invalid torrent link!";
  if (!allowAdding) return "Adding torrents by private message has been disabled.";
  addTorrent(text);
  return formatString("Asked uTorrent to add '%s'.", text.c_str());
}

void handlePrivateMessage(const HubEvent& event, HubClient& hub) {
  // The WebUI's answer is not examined: its own status lines tell the
  // console what went wrong, and the sender hears that uTorrent was asked.
  const std::string answer =
      answerTorrentRequest(event.text, globalSettings.allowAddTorrentByPm,
                           [](const std::string& url) { addTorrentUrl(url); });
  hub.sendPrivate(event.name, answer);
}

}  // namespace corvane
