/*
 * Keeps a hub's users in a map by session ID, with a second map leading from a nick to its newest
 * holder. Storing and removing change both maps together. Questions about a nick go through the
 * second map to the record in the first.
 */
#include "hub/adc_users.h"

#include <utility>

namespace corvane {

AdcUsers::Stored AdcUsers::store(unsigned sid, const std::string* nick,
                                 const std::uint32_t* clientType) {
  auto found = users_.find(sid);
  const bool known = found != users_.end();
  if (!known) {
    // Only a new ID meets the bound, so a full list still updates the users it knows.
    if (users_.size() >= maxUsers_) {
      if (refusedOnce_) return Stored::Refused;
      refusedOnce_ = true;
      return Stored::FirstRefused;
    }
    found = users_.emplace(sid, AdcUser()).first;
  }
  AdcUser& user = found->second;
  if (nick != nullptr && *nick != user.nick) {
    // The index names only the user that holds a nick now; a nick taken
    // over from a user not yet gone points at its newest holder.
    const auto indexed = sidByNick_.find(user.nick);
    if (indexed != sidByNick_.end() && indexed->second == sid) sidByNick_.erase(indexed);
    user.nick = *nick;
    sidByNick_[user.nick] = sid;
  }
  if (clientType != nullptr) user.clientType = *clientType;
  return known ? Stored::Updated : Stored::Added;
}

bool AdcUsers::remove(unsigned sid, AdcUser& gone) {
  const auto found = users_.find(sid);
  if (found == users_.end()) return false;
  // This comes before the move below, which may empty the nick. If 5 and then 7 took one nick, the
  // index holds 7, and removing 5 leaves that entry.
  const auto indexed = sidByNick_.find(found->second.nick);
  if (indexed != sidByNick_.end() && indexed->second == sid) sidByNick_.erase(indexed);
  gone = std::move(found->second);
  users_.erase(found);
  return true;
}

const AdcUser* AdcUsers::find(unsigned sid) const {
  const auto found = users_.find(sid);
  return found == users_.end() ? nullptr : &found->second;
}

unsigned AdcUsers::sidOf(std::string_view nick) const {
  const auto found = sidByNick_.find(std::string(nick));
  return found == sidByNick_.end() ? 0 : found->second;
}

bool AdcUsers::isOperator(std::string_view nick) const {
  // An unknown nick gives 0, which finds nobody as long as no user is stored under 0.
  const AdcUser* user = find(sidOf(nick));
  return user != nullptr && (user->clientType & adcOperatorTypes) != 0;
}

}  // namespace corvane
