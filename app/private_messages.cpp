#include "app/private_messages.h"

namespace corvane {

// Private messages are shown by the loop; answering them is not wired in yet.
void handlePrivateMessage(const HubEvent& /*event*/, HubClient& /*hub*/) {}

}  // namespace corvane
