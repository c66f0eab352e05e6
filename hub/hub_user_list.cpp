// The hub client's user list: what user information, nick lists, greetings
// and quits do to it, and the events they queue.

#include <utility>

#include "hub/framing.h"
#include "hub/hub_client.h"

namespace corvane {

void HubClient::storeUser(HubUser user) {
  const std::string nick = user.nick;
  const auto found = users_.find(nick);
  const bool known = found != users_.end();
  if (known) {
    found->second = std::move(user);
  } else {
    users_.emplace(nick, std::move(user));
  }
  postEvent(known ? HubEventKind::UserUpdated : HubEventKind::UserAdded, nick, "");
}

void HubClient::addUserByNick(std::string_view nick) {
  storeUser(HubUser{std::string(nick), std::string(), 0});
}

void HubClient::addNickList(std::string_view list) {
  forEachTerminated(list, "$$", [this](std::string_view nick) { addUserByNick(nick); });
}

void HubClient::removeUser(std::string_view nick) {
  const auto found = users_.find(nick);
  if (found != users_.end()) users_.erase(found);
  postEvent(HubEventKind::UserQuit, nick, "");
}

}  // namespace corvane
