#pragma once
// A socket that any thread can make readable: how a thread ends a socket
// wait of the loop's thread (a look-up that has finished, a stop request on
// Windows), which then sees the news as soon as it happens instead of at its
// next time-out.

#include "platform/socket.h"

namespace corvane::platform {

class Waker {
 public:
  // Opens the socket (a loopback datagram socket that sends to itself). Not
  // valid when that failed.
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;

  bool isValid() const;

  // Makes `socket` readable until the next `drain`. Never blocks; safe from
  // any thread, also while another thread waits on the socket or drains it.
  // Does nothing when not valid.
  void wake();

  // Takes every wake so far: the socket is no longer readable until the
  // next `wake`. Never blocks. For the thread that waits on the socket.
  void drain();

  // The socket to watch for reading in a wait (`waitForSockets`, a
  // WaitSet); it stays the same for the waker's life. Not valid when the
  // waker is not.
  const Socket& socket() const { return socket_; }

 private:
  Socket socket_;
};

}  // namespace corvane::platform
