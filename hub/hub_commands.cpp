#include "hub/hub_commands.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "hub/chat_escape.h"
#include "hub/framing.h"
#include "hub/lock_to_key.h"
#include "hub/private_message.h"
#include "util/format.h"

namespace corvane {
namespace {

struct Command {
  std::string_view word;       // up to the first space, or the whole message
  std::string_view arguments;  // after that space, as they stand (may begin with a space)
};

Command splitCommand(std::string_view message) {
  const std::size_t space = message.find(' ');
  if (space == std::string_view::npos) return {message, {}};
  return {message.substr(0, space), message.substr(space + 1)};
}

// What hubs relay from one client to the others to set up transfers and
// searches. A bot shares nothing, so it neither answers them nor tells
// anyone: any user could otherwise fill the console with them.
bool isPeerCommand(std::string_view word) {
  return word == "$ConnectToMe" || word == "$RevConnectToMe" || word == "$Search" || word == "$SR";
}

}  // namespace

HubCommands::HubCommands(std::string nick, HubEventQueue& events, Send send,
                         TextEncoding encoding)
    : nick_(std::move(nick)),
      wireNick_(encoding.fromUtf8(nick_)),
      ownInfoStart_("$ALL " + wireNick_ + " "),
      encoding_(std::move(encoding)),
      events_(events),
      send_(std::move(send)) {}

void HubCommands::storeUser(const HubUser& user) {
  switch (roster_.store(user)) {
    case Roster::Stored::Added:
      events_.push(HubEventKind::UserAdded, user.nick, "");
      break;
    case Roster::Stored::Updated:
      events_.push(HubEventKind::UserUpdated, user.nick, "");
      break;
    case Roster::Stored::FirstRefused:
      events_.push(HubEventKind::HubText, "",
                   formatString("The user list is full; users beyond %zu are not stored.",
                                roster_.maxUsers()));
      break;
    case Roster::Stored::Refused:
      break;
  }
}

void HubCommands::handle(std::string_view message) {
  const Command command = splitCommand(message);
  const std::string_view word = command.word;
  const std::string_view arguments = command.arguments;

  if (word == "$Lock") {
    events_.push(HubEventKind::HubText, "", "Found a hub.");
    const std::string_view lock = arguments.substr(0, arguments.find(" Pk="));
    if (lock.size() > maxLockLength) {
      // A key is up to ten times its lock, and the answer is built and sent
      // whole: a lock of megabytes would cost hundreds of megabytes.
      events_.push(HubEventKind::HubText, "",
                   formatString("The hub's lock is too long to answer (%zu bytes).", lock.size()));
      return;
    }
    const std::string key = lockToKey(lock);
    // One send for all three: the hub reads them as the client's first words.
    send_(formatString("$Supports NoGetINFO UserIP2|$Key %s|$ValidateNick %s|", key.c_str(),
                       wireNick_.c_str()));
  } else if (word == "$Hello") {
    if (arguments != wireNick_) {
      storeUser(HubUser{inUtf8(arguments, converted_), {}, 0});
      return;
    }
    send_("$Version 1,0091|");
    send_("$GetNickList|");
    send_(formatString("$MyINFO $ALL %s <ApexDC++ V:1.0.1,M:A,H:1/0/0,S:5>$ $10  $$%lld$|",
                       wireNick_.c_str(), static_cast<long long>(shareSize_)));
    greeted_ = true;
    events_.push(HubEventKind::HubText, "", formatString("Joined the hub as '%s'.", nick_.c_str()));
  } else if (word == "$HubName") {
    events_.push(HubEventKind::HubText, "",
                 framed("Now talking on '", inUtf8(arguments, converted_), "'."));
  } else if (word == "$Supports") {
    events_.push(HubEventKind::Log, "",
                 framed("The server supports extensions: ", inUtf8(arguments, converted_), ""));
  } else if (word == "$ValidateDenide") {
    // A hub may refuse a wrong password with the same denial as a nick in
    // use; only the client knows whether it had answered a password request.
    events_.push(HubEventKind::HubText, "",
                 passwordSent_ ? "Invalid password!" : "This nick is already in use!");
    if (passwordSent_) events_.push(HubEventKind::PasswordRejected, "", "");
  } else if (word == "$UserIP") {
    events_.push(HubEventKind::Log, "",
                 framed("The server detected our IP as ", inUtf8(arguments, converted_), "."));
  } else if (word == "$GetPass") {
    events_.push(HubEventKind::PasswordRequest, "", "");
  } else if (word == "$MyINFO") {
    // The hub sends the own information back to everyone once it has
    // taken the login; the rest of the text may be the hub's own version.
    if (greeted_ && arguments.substr(0, ownInfoStart_.size()) == ownInfoStart_) {
      ownInfoBack_ = true;
    }
    const ParsedMyInfo parsed = parseMyInfo(arguments);
    if (!parsed.wellFormed) events_.push(HubEventKind::Log, "ERROR", "Invalid MyInfo");
    storeUser(HubUser{inUtf8(parsed.user.nick, converted_),
                      inUtf8(parsed.user.description, convertedMore_), parsed.user.shareSize});
  } else if (word == "$Quit") {
    const std::string_view nick = inUtf8(arguments, converted_);
    roster_.remove(nick);
    events_.push(HubEventKind::UserQuit, nick, "");
  } else if (word == "$UserCommand") {
    events_.push(HubEventKind::Log, "",
                 framed("A usercommand is avaliable: '", inUtf8(arguments, converted_), "'."));
  } else if (word == "$To:") {
    const std::optional<PrivateMessage> pm = parsePrivateMessage(arguments);
    if (pm) {
      // Answering the hub's notice as the user's words would draw another
      // notice, and each one counts against the bot as a flood warning.
      const bool notice = pm->isHubNotice();
      HubEvent& event =
          events_.push(notice ? HubEventKind::PrivateNotice : HubEventKind::PrivateChat);
      event.name.assign(inUtf8(notice ? pm->speaker : pm->sender, converted_));
      appendUnescapedChat(event.text, pm->text, encoding_);
    } else {
      events_.push(HubEventKind::Log, "ERROR", "Invalid private message");
      events_.push(HubEventKind::PrivateChat, "", "");
    }
  } else if (word == "$UserList") {
    events_.push(HubEventKind::Log, "", "Got a user list.");
  } else if (word == "$NickList") {
    events_.push(HubEventKind::Log, "", "Got a nicklist.");
    // Each nick ended by "$$"; text after the last "$$" is no nick.
    forEachTerminated(arguments, "$$", [this](std::string_view nick) {
      storeUser(HubUser{inUtf8(nick, converted_), {}, 0});
    });
  } else if (word == "$OpList") {
    events_.push(HubEventKind::Log, "", "Got an operator list.");
    // "$$" is ASCII, which every encoding keeps: the list converts whole.
    roster_.addOperators(inUtf8(arguments, converted_));
  } else if (isPeerCommand(word)) {
    return;
  } else {
    events_.push(HubEventKind::HubText, "",
                 framed("The server sent an unknown command: '", inUtf8(message, converted_), "'."));
    // The refusal of a password has no answer of its own: the hub closes
    // the connection itself. Only the owner can keep from trying again.
    if (word == "$BadPass" && passwordSent_) events_.push(HubEventKind::PasswordRejected, "", "");
  }
}

}  // namespace corvane
