#include "platform/socket_probe.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/socket_posix.h"

namespace corvane::platform {

bool SocketProbe::noDelay(const Socket& socket) {
  if (!socket.isValid()) return false;
  int value = 0;
  socklen_t length = sizeof value;
  const int fd = static_cast<int>(socket.handle_);
  return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) == 0 && value != 0;
}

IoResult SocketProbe::sendUrgent(Socket& socket, char byte) {
  if (!socket.isValid()) return {IoStatus::Failed, 0};
  const ssize_t n = ::send(static_cast<int>(socket.handle_), &byte, 1, MSG_OOB | MSG_NOSIGNAL);
  if (n >= 0) return {IoStatus::Done, static_cast<std::size_t>(n)};
  return {isWouldBlock(errno) ? IoStatus::WouldBlock : IoStatus::Failed, 0};
}

}  // namespace corvane::platform
