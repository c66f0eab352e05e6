#pragma once
// What the hub client reports to its owner: one record per thing that
// happened on the hub, queued in arrival order.

#include <cstdint>
#include <string>

namespace corvane {

enum class HubEventKind : std::int32_t {
  None = 0,              // no event: a record not filled in
  Log = 1,               // diagnostic trace; `name` is its tag
  PublicChat = 2,        // main chat: sender, message
  PrivateChat = 3,       // private message: sender, message
  HubText = 4,           // a hub notice or a notice of the client
  UserAdded = 5,         // a nick new to the user list
  UserQuit = 6,          // a user left
  UserUpdated = 7,       // a known nick was stored again
  PasswordRequest = 8,   // the hub asked for the password
  PasswordRejected = 9,  // the hub answered the password of this login with
                         // "$BadPass" or a nick denial; name, text empty
  PrivateNotice = 10,    // the hub's notice inside a private conversation
                         // (a message it refused or throttled): the nick it
                         // speaks as, the notice; never to be answered
  FatalError = 11,       // the hub ended the login with an error: name its
                         // code, text its words
};

struct HubEvent {
  HubEventKind kind = HubEventKind::None;
  std::string name;
  std::string text;
};

}  // namespace corvane
