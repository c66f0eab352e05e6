#pragma once
// Torrent links that hub users send by private message.

#include <functional>
#include <string>

#include "hub/hub_client.h"
#include "hub/hub_event.h"

namespace corvane {

// Asks the WebUI to add a torrent from a URL.
using AddTorrent = std::function<void(const std::string&)>;

// The answer to one private message `text`: a text holding ".torrent" in any
// letter case is a link; when `allowAdding`, the whole text goes to
// `addTorrent` before the answer is made.
std::string answerTorrentRequest(const std::string& text, bool allowAdding, const AddTorrent& addTorrent);

// Answers one private message (`event` of kind PrivateChat) through `hub`,
// with the WebUI and the switch of `globalSettings`. Blocks for the WebUI
// exchanges when it adds a link.
void handlePrivateMessage(const HubEvent& event, HubClient& hub);

}  // namespace corvane
