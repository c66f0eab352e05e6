#include "platform/waker.h"

#include "platform/socket_windows.h"  // winsock2.h, lean; before ws2tcpip.h

#include <ws2tcpip.h>

#include <utility>

namespace corvane::platform {

// A datagram socket on 127.0.0.1, connected to its own port, so that what
// it sends it receives: Windows' select waits on sockets only.
Waker::Waker() {
  if (!startSession()) return;
  Socket owned(Socket::invalidHandle, true);
  const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return;
  owned.handle_ = static_cast<std::uintptr_t>(s);
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof self;
  sockaddr* local = reinterpret_cast<sockaddr*>(&self);
  if (::bind(s, local, length) != 0 || ::getsockname(s, local, &length) != 0 ||
      ::connect(s, local, length) != 0) {
    return;
  }
  makeNonBlocking(s);
  socket_ = std::move(owned);
}

}  // namespace corvane::platform
