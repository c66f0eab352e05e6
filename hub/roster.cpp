#include "hub/roster.h"

#include "hub/framing.h"
#include "util/ascii_case.h"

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
Roster::Stored Roster::store(const HubUser& user) {
  switch (users_.store(user.nick, user.description, user.shareSize, maxUsers_)) {
    case UserTable::Stored::Added:
      return Stored::Added;
    case UserTable::Stored::Updated:
      return Stored::Updated;
    case UserTable::Stored::Refused:
      break;
  }
  if (refusedOnce_) return Stored::Refused;
  refusedOnce_ = true;
  return Stored::FirstRefused;
}

void Roster::remove(std::string_view nick) {
  users_.erase(nick);
  if (!operators_.empty()) operators_.erase(foldedNick(nick));
}

// The same pieces as a nick list: each nick ended by "$$". Nothing is
// cleared: a list of one new operator says nothing of the others.
void Roster::addOperators(std::string_view list) {
  forEachTerminated(list, "$$", [this](std::string_view nick) {
    if (!nick.empty() && operators_.size() < maxUsers_) operators_.insert(foldedNick(nick));
  });
}

bool Roster::isOperator(std::string_view nick) const {
  return !operators_.empty() && operators_.count(foldedNick(nick)) != 0;
}

}  // namespace corvane
