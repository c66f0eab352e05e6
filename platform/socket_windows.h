#pragma once
// Windows Sockets set-up for this folder's Windows sources only: the client
// sockets and the loopback listener start the library and make their
// sockets alike.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>

namespace corvane::platform {

// Starts this process's use of Windows Sockets 2.2 once more; every start is
// matched by one WSACleanup.
inline bool startSession() {
  WSADATA unused;
  return WSAStartup(0x0202, &unused) == 0;
}

// Makes `s` non-blocking; the result is not examined.
inline void makeNonBlocking(SOCKET s) {
  u_long mode = 1;
  ioctlsocket(s, FIONBIO, &mode);
}

}  // namespace corvane::platform
