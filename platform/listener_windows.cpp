#include "platform/listener.h"

#include "platform/socket_windows.h"  // winsock2.h, lean; before ws2tcpip.h

#include <ws2tcpip.h>

#include <utility>

namespace corvane::platform {

Listener Listener::listenLoopback(int backlog, bool ipv6) {
  Listener result;
  if (!startSession()) return result;
  Socket owned(Socket::invalidHandle, true);
  const SOCKET s = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return result;
  owned.handle_ = static_cast<std::uintptr_t>(s);
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  sockaddr* local = nullptr;
  int length = 0;
  if (ipv6) {
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    local = reinterpret_cast<sockaddr*>(&v6);
    length = sizeof v6;
  } else {
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local = reinterpret_cast<sockaddr*>(&v4);
    length = sizeof v4;
  }
  if (::bind(s, local, length) != 0 || ::listen(s, backlog) != 0 ||
      ::getsockname(s, local, &length) != 0) {
    return result;
  }
  makeNonBlocking(s);
  result.socket_ = std::move(owned);
  result.port_ = ntohs(ipv6 ? v6.sin6_port : v4.sin_port);
  return result;
}

Socket Listener::accept(std::uint32_t timeoutMs) {
  const SocketWait pending{&socket_, true, false, false};
  if (waitForSockets(&pending, 1, timeoutMs) != WaitStatus::Ready) return Socket();
  // An accepted socket holds a session of its own, so it may outlive the
  // listener.
  if (!startSession()) return Socket();
  Socket accepted(Socket::invalidHandle, true);
  const SOCKET s = ::accept(static_cast<SOCKET>(socket_.handle_), nullptr, nullptr);
  if (s == INVALID_SOCKET) return Socket();
  makeNonBlocking(s);
  accepted.handle_ = static_cast<std::uintptr_t>(s);
  return accepted;
}

}  // namespace corvane::platform
