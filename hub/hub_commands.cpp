#include "app/format.h"
#include "hub/hub_client.h"

namespace corvane {

// No protocol command is answered yet: every one is reported as unknown.
void HubClient::handleCommand(std::string_view message) {
  postEvent(HubEventKind::HubText, "",
            formatString("The server sent an unknown command: '%.*s'.",
                         static_cast<int>(message.size()), message.data()));
}

}  // namespace corvane
