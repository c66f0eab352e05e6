#pragma once
// For this folder's Windows sources only: the socket a stop request makes
// readable, which the socket wait watches so that the request ends it (see
// socket_windows.cpp).

#include "platform/socket.h"

namespace corvane::platform {

// The socket to watch for reading; null until stop requests are watched.
const Socket* stopRequestSocket();

// Takes the wakes of the stop requests so far, so that only a later request
// makes the socket readable again. Never blocks.
void takeStopRequestWake();

}  // namespace corvane::platform
