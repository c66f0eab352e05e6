#pragma once
// Who is on an ADC hub, as its user information ("BINF") told one login:
// each user by session ID, with the nick and the client type the hub gave
// it, within a bound. Keeps no events and reads no messages: the command
// handling tells it what changed and reports what it answers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "hub/hub_limits.h"

namespace corvane {

// The bits of a user's client type ("CT") that corvane reads.
constexpr std::uint32_t adcTypeBot = 1;
constexpr std::uint32_t adcTypeOperator = 4;
constexpr std::uint32_t adcTypeSuperUser = 8;
constexpr std::uint32_t adcTypeOwner = 16;
constexpr std::uint32_t adcTypeHub = 32;  // the hub's own bots: what they say is a notice
// Any of these makes the user one of the hub's operators ("@ops").
constexpr std::uint32_t adcOperatorTypes = adcTypeOperator | adcTypeSuperUser | adcTypeOwner;

struct AdcUser {
  std::string nick;             // unescaped
  std::uint32_t clientType = 0;  // the CT bits
};

class AdcUsers {
 public:
  // What storing a user's information did.
  enum class Stored {
    Added,    // a session ID new to the list
    Updated,  // a known one, the fields given replaced
    // A new session ID past the bound, not stored. The first time on this
    // list: the owner says once that the list is full.
    FirstRefused,
    Refused,  // the same, any time after
  };

  explicit AdcUsers(std::size_t maxUsers = maxStoredUsers) : maxUsers_(maxUsers) {}

  // Stores what one "BINF" said of the user `sid` (`adcSidKey`): the nick
  // when `nick` is given (unescaped), the client type when `clientType` is.
  // A known user keeps the fields not given, as hubs send only what
  // changed; a new one starts with an empty nick and type 0. A new user
  // past the bound is not stored.
  Stored store(unsigned sid, const std::string* nick, const std::uint32_t* clientType);

  // Forgets the user `sid`: its record moved into `gone` and true; false,
  // with `gone` unchanged, when it was not known.
  bool remove(unsigned sid, AdcUser& gone);

  // The user `sid`, or null; valid until the list next changes.
  const AdcUser* find(unsigned sid) const;

  // The session ID of the user whose nick is `nick`, byte for byte, or 0.
  unsigned sidOf(std::string_view nick) const;

  // True when the user `nick` (byte for byte) is known with an operator's
  // type (`adcOperatorTypes`).
  bool isOperator(std::string_view nick) const;

  std::size_t size() const { return users_.size(); }
  std::size_t maxUsers() const { return maxUsers_; }

 private:
  std::size_t maxUsers_;
  std::unordered_map<unsigned, AdcUser> users_;
  std::unordered_map<std::string, unsigned> sidByNick_;
  bool refusedOnce_ = false;
};

}  // namespace corvane
