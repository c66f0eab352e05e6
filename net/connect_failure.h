#pragma once
// Why a connection could not be made, in words for a status line, and which
// of several causes to report when a host's addresses failed each their own
// way.

#include "platform/socket.h"

namespace corvane {

// The cause as a status line shows it: "connection refused", "timed out",
// "no such host", "network unreachable", "host unreachable", "network
// error" for any other cause, and "no failure" for None. Never null; the
// text lives as long as the program.
const char* connectFailureText(platform::ConnectFailure failure);

// Of two causes, the one that tells the user more about the host: a
// refusal (the host is there, nothing listens on the port) before a host
// reported unreachable, before a time-out (the host never answered), before
// a network out of reach (most often only our own side lacks IPv6), before
// any other cause, before None; no such host, given only when a name has no
// address at all, comes first. On a tie, `first`.
platform::ConnectFailure moreTelling(platform::ConnectFailure first,
                                     platform::ConnectFailure second);

}  // namespace corvane
