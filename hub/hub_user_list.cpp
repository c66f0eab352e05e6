// The hub client's user list: what user information, nick lists, greetings
// and quits do to it, and the events they queue.

#include <utility>

#include "hub/framing.h"
#include "hub/hub_client.h"
#include "hub/hub_limits.h"
#include "util/ascii_case.h"
#include "util/format.h"

namespace corvane {
namespace {

// Hubs treat nicks alike whatever the case of their ASCII letters.
std::string foldedNick(std::string_view nick) {
  std::string folded(nick);
  for (char& c : folded) c = lowerAscii(c);
  return folded;
}

}  // namespace

// One walk of the table finds the nick or makes its place: a big hub's
// login is one user-information message per user.
void HubClient::storeUser(const HubUser& user) {
  switch (users_.store(user.nick, user.description, user.shareSize, maxStoredUsers)) {
    case UserTable::Stored::Added:
      postEvent(HubEventKind::UserAdded, user.nick, "");
      break;
    case UserTable::Stored::Updated:
      postEvent(HubEventKind::UserUpdated, user.nick, "");
      break;
    case UserTable::Stored::Refused:
      if (userListFull_) break;
      userListFull_ = true;
      postEvent(
          HubEventKind::HubText, "",
          formatString("The user list is full; users beyond %zu are not stored.", maxStoredUsers));
      break;
  }
}

void HubClient::addUserByNick(std::string_view nick) { storeUser(HubUser{nick, {}, 0}); }

void HubClient::addNickList(std::string_view list) {
  forEachTerminated(list, "$$", [this](std::string_view nick) { addUserByNick(nick); });
}

void HubClient::removeUser(std::string_view nick) {
  users_.erase(nick);
  if (!operators_.empty()) operators_.erase(foldedNick(nick));
  postEvent(HubEventKind::UserQuit, nick, "");
}

// The same pieces as a nick list: each nick ended by "$$". An empty one
// names nobody.
void HubClient::replaceOperators(std::string_view list) {
  operators_.clear();
  forEachTerminated(list, "$$", [this](std::string_view nick) {
    if (!nick.empty() && operators_.size() < maxStoredUsers) operators_.insert(foldedNick(nick));
  });
}

bool HubClient::isOperator(std::string_view nick) const {
  return !operators_.empty() && operators_.count(foldedNick(nick)) != 0;
}

}  // namespace corvane
