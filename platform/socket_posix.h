#pragma once
// Socket set-up for this folder's POSIX sources only: the client sockets
// and the loopback listener make their sockets alike, and the sockets and
// their test probe read a failed send or receive alike.

#include <fcntl.h>

#include <cerrno>

namespace corvane::platform {

// True when a failed send or receive with `error` only found no room or no
// bytes (or was cut short by a signal): the socket stays usable.
inline bool isWouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// Makes `fd` non-blocking; a failure leaves it as it was.
inline void makeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace corvane::platform
