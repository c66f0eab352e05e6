// The hub's protocol commands: the login answers, hub notices, the password
// request and its rejection, private messages and the user-list commands.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "util/format.h"
#include "hub/chat_escape.h"
#include "hub/hub_client.h"
#include "hub/lock_to_key.h"
#include "hub/private_message.h"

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

void HubClient::handleCommand(std::string_view message) {
  const Command command = splitCommand(message);
  const std::string_view word = command.word;
  const std::string_view arguments = command.arguments;

  if (word == "$Lock") {
    postEvent(HubEventKind::HubText, "", "Found a hub.");
    const std::string_view lock = arguments.substr(0, arguments.find(" Pk="));
    if (lock.size() > HubClient::maxLockLength) {
      // A key is up to ten times its lock, and the answer is built and sent
      // whole: a lock of megabytes would cost hundreds of megabytes.
      postEvent(HubEventKind::HubText, "",
                formatString("The hub's lock is too long to answer (%zu bytes).", lock.size()));
      return;
    }
    const std::string key = lockToKey(lock);
    // One send for all three: the hub reads them as the client's first words.
    sendRaw(formatString("$Supports NoGetINFO UserIP2|$Key %s|$ValidateNick %s|", key.c_str(),
                         nick_.c_str()));
  } else if (word == "$Hello") {
    if (arguments != nick_) {
      addUserByNick(arguments);
      return;
    }
    sendRaw("$Version 1,0091|");
    sendRaw("$GetNickList|");
    sendRaw(formatString("$MyINFO $ALL %s <ApexDC++ V:1.0.1,M:A,H:1/0/0,S:5>$ $10  $$%lld$|",
                         nick_.c_str(), static_cast<long long>(shareSize_)));
    joined_ = true;
    postEvent(HubEventKind::HubText, "", formatString("Joined the hub as '%s'.", nick_.c_str()));
  } else if (word == "$HubName") {
    postEvent(HubEventKind::HubText, "", framed("Now talking on '", arguments, "'."));
  } else if (word == "$Supports") {
    postEvent(HubEventKind::Log, "", framed("The server supports extensions: ", arguments, ""));
  } else if (word == "$ValidateDenide") {
    // A hub may refuse a wrong password with the same denial as a nick in
    // use; only the client knows whether it had answered a password request.
    postEvent(HubEventKind::HubText, "",
              passwordSent_ ? "Invalid password!" : "This nick is already in use!");
    if (passwordSent_) postEvent(HubEventKind::PasswordRejected, "", "");
  } else if (word == "$UserIP") {
    postEvent(HubEventKind::Log, "", framed("The server detected our IP as ", arguments, "."));
  } else if (word == "$GetPass") {
    postEvent(HubEventKind::PasswordRequest, "", "");
  } else if (word == "$MyINFO") {
    const ParsedMyInfo parsed = parseMyInfo(arguments);
    if (!parsed.wellFormed) postEvent(HubEventKind::Log, "ERROR", "Invalid MyInfo");
    storeUser(parsed.user);
  } else if (word == "$Quit") {
    removeUser(arguments);
  } else if (word == "$UserCommand") {
    postEvent(HubEventKind::Log, "", framed("A usercommand is avaliable: '", arguments, "'."));
  } else if (word == "$To:") {
    const std::optional<PrivateMessage> pm = parsePrivateMessage(arguments);
    if (pm) {
      // Answering the hub's notice as the user's words would draw another
      // notice, and each one counts against the bot as a flood warning.
      const bool notice = pm->isHubNotice();
      HubEvent& event =
          events_.push(notice ? HubEventKind::PrivateNotice : HubEventKind::PrivateChat);
      event.name.assign(notice ? pm->speaker : pm->sender);
      appendUnescapedChat(event.text, pm->text);
    } else {
      postEvent(HubEventKind::Log, "ERROR", "Invalid private message");
      postEvent(HubEventKind::PrivateChat, "", "");
    }
  } else if (word == "$UserList") {
    postEvent(HubEventKind::Log, "", "Got a user list.");
  } else if (word == "$NickList") {
    postEvent(HubEventKind::Log, "", "Got a nicklist.");
    addNickList(arguments);
  } else if (word == "$OpList") {
    postEvent(HubEventKind::Log, "", "Got an operator list.");
    replaceOperators(arguments);
  } else if (isPeerCommand(word)) {
    return;
  } else {
    postEvent(HubEventKind::HubText, "",
              framed("The server sent an unknown command: '", message, "'."));
    // The refusal of a password has no answer of its own: the hub closes
    // the connection itself. Only the owner can keep from trying again.
    if (word == "$BadPass" && passwordSent_) postEvent(HubEventKind::PasswordRejected, "", "");
  }
}

}  // namespace corvane
