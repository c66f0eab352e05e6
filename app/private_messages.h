#pragma once
// Torrent links that hub users send by private message.

#include "hub/hub_client.h"
#include "hub/hub_event.h"

namespace corvane {

// Answers one private message (`event` of kind PrivateChat) through `hub`,
// asking the WebUI to add the link it holds when the settings allow it.
void handlePrivateMessage(const HubEvent& event, HubClient& hub);

}  // namespace corvane
