#pragma once
// Who may have torrents added by private message: the nicks the
// configuration lists, with one entry standing for the hub's operators.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The list entry that stands for every nick the hub currently lists as an
// operator (in any letter case). It is never compared as a nick.
inline constexpr std::string_view operatorsEntry = "@ops";

// The answer to a sender who may not add; nothing is added for them.
inline constexpr std::string_view notAllowedToAddAnswer = "You may not add torrents here.";

// Whether the hub lists `nick` as an operator right now.
using IsOperator = std::function<bool(std::string_view nick)>;

// True when `nick` may add torrents: `allowed` is empty (everyone may), or
// an entry equals `nick` ignoring ASCII letter case, or `allowed` holds
// `operatorsEntry` and `isOperator(nick)` is true. `isOperator` is asked
// only in that last case, and at each call, so a change of the hub's
// operator list counts at once.
bool mayAddTorrents(std::string_view nick, const std::vector<std::string>& allowed,
                    const IsOperator& isOperator);

// The start-up line naming who may add, "* Torrents may be added by: alice,
// bob, @ops.\n", the entries as configured and in their order; empty when
// `allowed` is empty.
std::string torrentAddersLine(const std::vector<std::string>& allowed);

}  // namespace corvane
