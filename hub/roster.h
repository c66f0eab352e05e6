#pragma once
// Who is on the hub, as its messages told one login: the users by nick and
// the operators, each kept within a bound. Keeps no events and
// reads no messages: the hub client's command handling tells it what
// changed and reports what it answers.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include "hub/hub_limits.h"
#include "hub/hub_user.h"
#include "hub/user_table.h"

namespace corvane {

class Roster {
 public:
  // What storing a user did.
  enum class Stored {
    Added,    // a nick new to the list
    Updated,  // a known nick, its record replaced
    // A new nick past the bound, not stored. The first time on this
    // roster: the owner says once that the list is full.
    FirstRefused,
    Refused,  // the same, any time after
  };

  // An empty roster that stores at most `maxUsers` users and as many
  // operators.
  explicit Roster(std::size_t maxUsers = maxStoredUsers) : maxUsers_(maxUsers) {}

  // Stores `user` under its nick (compared whole and byte for byte,
  // case-sensitive), replacing any record there; a new nick past the bound
  // is not stored.
  Stored store(const HubUser& user);

  // Forgets the user `nick`, if known, and the operator of that nick.
  void remove(std::string_view nick);

  // The nicks of an operator list ("a$$b$$": each nick ended by "$$", text
  // after the last "$$" and empty nicks naming nobody) become operators,
  // besides those already known: hubs send a list of only the new nick
  // when an operator logs in or is given the rights. A hub that sends its
  // whole list each time works the same, but an operator it demotes
  // without a "$Quit" stays one here until the nick leaves (`remove`) or
  // the login ends. Past the bound the rest are not kept.
  void addOperators(std::string_view list);

  // The users, as `store` and `remove` left them.
  const UserTable& users() const { return users_; }

  // True when `nick` is among the operators, compared ignoring ASCII letter
  // case, as hubs compare nicks: named in an operator list and not removed
  // since. False before the first list.
  bool isOperator(std::string_view nick) const;

  std::size_t maxUsers() const { return maxUsers_; }

 private:
  std::size_t maxUsers_;
  UserTable users_;
  std::unordered_set<std::string> operators_;  // nicks in ASCII lower case
  bool refusedOnce_ = false;                   // a user was not stored for the bound
};

}  // namespace corvane
