#include "platform/waker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <utility>

#include "platform/socket_posix.h"

namespace corvane::platform {

// A datagram socket on 127.0.0.1, connected to its own port, so that what
// it sends it receives; a pipe would do on POSIX alone, but the socket keeps
// the waker one kind of object on every system.
Waker::Waker() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (fd < 0) return;
  Socket owned(static_cast<std::uintptr_t>(fd), false);
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof self;
  sockaddr* local = reinterpret_cast<sockaddr*>(&self);
  if (::bind(fd, local, length) != 0 || ::getsockname(fd, local, &length) != 0 ||
      ::connect(fd, local, length) != 0) {
    return;
  }
  makeNonBlocking(fd);
  socket_ = std::move(owned);
}

}  // namespace corvane::platform
