#pragma once
// Windows Sockets set-up for this folder's Windows sources only: the client
// sockets and the loopback listener start the library and make their
// sockets alike, and the sockets and their test probe read a failed send or
// receive alike.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>

#include "platform/socket.h"

namespace corvane::platform {

// Starts this process's use of Windows Sockets 2.2 once more; every start is
// matched by one WSACleanup.
inline bool startSession() {
  WSADATA unused;
  return WSAStartup(0x0202, &unused) == 0;
}

// After a failed recv or send: code 0 and WSAEWOULDBLOCK leave the socket
// usable, any other code ends it.
inline IoStatus statusOfLastError() {
  const int error = WSAGetLastError();
  return (error == 0 || error == WSAEWOULDBLOCK) ? IoStatus::WouldBlock : IoStatus::Failed;
}

// Makes `s` non-blocking; the result is not examined.
inline void makeNonBlocking(SOCKET s) {
  u_long mode = 1;
  ioctlsocket(s, FIONBIO, &mode);
}

}  // namespace corvane::platform
