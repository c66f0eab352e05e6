#pragma once
// Socket set-up for this folder's POSIX sources only: the client sockets
// and the loopback listener make their sockets alike.

#include <fcntl.h>

namespace corvane::platform {

// Makes `fd` non-blocking; a failure leaves it as it was.
inline void makeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace corvane::platform
