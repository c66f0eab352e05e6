#pragma once
// What the test tree looks at or does on a socket that the program itself
// never does: whether small writes leave at once, and urgent data as a peer
// may send it. Built with the loopback listener, apart from the program.

#include "platform/socket.h"

namespace corvane::platform {

class SocketProbe {
 public:
  // True when small writes on `socket` leave at once (TCP_NODELAY is set);
  // false when the system may hold them back, and on a socket that is not
  // valid.
  static bool noDelay(const Socket& socket);

  // Sends `byte` on `socket` as urgent (out-of-band) data, which the
  // receiver reads apart from the stream: what a peer may send, and the
  // program never reads. One non-blocking send; on a socket that is not
  // valid: Failed, nothing sent.
  static IoResult sendUrgent(Socket& socket, char byte);
};

}  // namespace corvane::platform
