#include "platform/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include "platform/socket_posix.h"

namespace corvane::platform {

Listener Listener::listenLoopback(int backlog, bool ipv6) {
  Listener result;
  const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd < 0) return result;
  Socket owned(static_cast<std::uintptr_t>(fd), false);
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  sockaddr* local = nullptr;
  socklen_t length = 0;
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
  if (::bind(fd, local, length) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, local, &length) != 0) {
    return result;
  }
  makeNonBlocking(fd);
  result.socket_ = std::move(owned);
  result.port_ = ntohs(ipv6 ? v6.sin6_port : v4.sin_port);
  return result;
}

Socket Listener::accept(std::uint32_t timeoutMs) {
  const SocketWait pending{&socket_, true, false, false};
  if (waitForSockets(&pending, 1, timeoutMs) != WaitStatus::Ready) return Socket();
  const int fd = ::accept(static_cast<int>(socket_.handle_), nullptr, nullptr);
  if (fd < 0) return Socket();
  makeNonBlocking(fd);
  return Socket(static_cast<std::uintptr_t>(fd), false);
}

}  // namespace corvane::platform
